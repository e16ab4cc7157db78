// Wall time and the local time zone. Core code reads both only through a
// Clock so tests can put "now" wherever a case needs it (testing/test_clock.h).
#pragma once

#include <chrono>

namespace kestrel::runtime {

class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Offset of local time from UTC at `at` (positive east of Greenwich),
  // so daylight-saving changes are honoured for past and future moments.
  virtual std::chrono::seconds utcOffset(TimePoint at) const = 0;
};

// The machine's clock and time zone (TZ and the system zone, as localtime_r sees them).
class SystemClock final : public Clock {
 public:
  TimePoint now() const override;
  std::chrono::seconds utcOffset(TimePoint at) const override;
};

}  // namespace kestrel::runtime
