// New accounts per client address. The sign-in form makes any typed e-mail a
// new student, so without a limit one client could fill the server's database
// with accounts. Sign-ins to existing accounts are not counted, and this
// machine's own addresses (the developer, the test suites) are not limited.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace devserver {

class SignUpLimit {
 public:
  static constexpr int kPerWindow = 10;
  static constexpr int64_t kWindowMs = 3600LL * 1000;
  static constexpr const char* kRefusal =
      "Too many new accounts have been made from your network in the last hour. "
      "Try again later, or sign in with an account you already have.";

  // Counts one sign-up from `address` at `nowMs` and says whether it is allowed.
  bool admit(const std::string& address, int64_t nowMs);

 private:
  std::mutex mutex_;
  // The times of each address's sign-ups within the window, oldest first.
  std::map<std::string, std::deque<int64_t>> recent_;
};

}  // namespace devserver
