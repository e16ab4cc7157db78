#include "account/signup_limit.h"

#include "common/config.h"

namespace devserver {

namespace {

// "::ffff:127.0.0.1" is how an IPv6 socket shows an IPv4 loopback peer.
bool fromThisMachine(const std::string& address) {
  constexpr std::string_view kMapped = "::ffff:";
  if (address.starts_with(kMapped)) return isLoopbackHost(address.substr(kMapped.size()));
  return isLoopbackHost(address);
}

}  // namespace

bool SignUpLimit::admit(const std::string& address, int64_t nowMs) {
  if (fromThisMachine(address)) return true;
  std::lock_guard lock(mutex_);
  // Forget what has left the window, for every address, so the map stays small.
  for (auto it = recent_.begin(); it != recent_.end();) {
    auto& times = it->second;
    while (!times.empty() && times.front() <= nowMs - kWindowMs) times.pop_front();
    it = times.empty() ? recent_.erase(it) : std::next(it);
  }
  auto& times = recent_[address];
  if (times.size() >= static_cast<size_t>(kPerWindow)) return false;
  times.push_back(nowMs);
  return true;
}

}  // namespace devserver
