// A clock for tests: "now" and the zone's offset stay where the test puts them.
#pragma once

#include <chrono>
#include <mutex>

#include "core/runtime/clock.h"

namespace kestrel::testing {

// A clock that only moves when told; thread-safe so a test can move it while
// the core thread reads it.
class TestClock final : public runtime::Clock {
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

}  // namespace kestrel::testing
