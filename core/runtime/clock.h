// Wall time and the local time zone. Core code reads both only through a
// Clock so tests can put "now" wherever a case needs it.
#pragma once

#include <chrono>
#include <mutex>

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

// A clock that only moves when told; thread-safe so a test can move it while
// the core thread reads it.
class TestClock final : public Clock {
 public:
  explicit TestClock(TimePoint start = TimePoint{}, std::chrono::seconds offset = {})
      : now_(start), offset_(offset) {}

  TimePoint now() const override;
  std::chrono::seconds utcOffset(TimePoint at) const override;

  void set(TimePoint at);
  void advance(std::chrono::milliseconds by);
  void setUtcOffset(std::chrono::seconds offset);

 private:
  mutable std::mutex mutex_;
  TimePoint now_;
  std::chrono::seconds offset_;
};

}  // namespace kestrel::runtime
