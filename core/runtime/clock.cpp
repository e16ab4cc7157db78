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

}  // namespace kestrel::runtime
