#include "core/testing/test_clock.h"

namespace kestrel::testing {

runtime::Clock::TimePoint TestClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::chrono::seconds TestClock::utcOffset(TimePoint) const {
  std::lock_guard lock(mutex_);
  return offset_;
}

void TestClock::set(TimePoint at) {
  std::lock_guard lock(mutex_);
  now_ = at;
}

void TestClock::advance(std::chrono::milliseconds by) {
  std::lock_guard lock(mutex_);
  now_ += by;
}

void TestClock::setUtcOffset(std::chrono::seconds offset) {
  std::lock_guard lock(mutex_);
  offset_ = offset;
}

}  // namespace kestrel::testing
