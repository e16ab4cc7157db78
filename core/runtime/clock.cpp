#include "core/runtime/clock.h"

#include <ctime>

namespace kestrel::runtime {

Clock::TimePoint SystemClock::now() const {
  return std::chrono::system_clock::now();
}

std::chrono::seconds SystemClock::utcOffset(TimePoint at) const {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::chrono::seconds{0};
  return std::chrono::seconds{local.tm_gmtoff};
}

Clock::TimePoint TestClock::now() const {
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

}  // namespace kestrel::runtime
