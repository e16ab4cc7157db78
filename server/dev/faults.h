// Injected failures for tests (/_dev/fault): the next requests to a path can
// answer a status, wait or lose their connection, so the app's retry and
// offline paths are tried against the real server.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace devserver {

// What the next requests to one path should suffer.
struct Fault {
  int remaining = 1;
  int status = 0;                   // answer this status instead of the route (0: route answers)
  int delayMs = 0;                  // wait before answering
  bool drop = false;                // cut the connection in the middle of the reply
  std::optional<std::string> body;  // answer this text as JSON (with `status`, 200 when 0)
};

class Faults {
 public:
  void add(const std::string& path, Fault fault);
  // Takes one use of the path's first fault, if any.
  std::optional<Fault> take(const std::string& path);
  void clear();

 private:
  std::mutex mutex_;
  std::map<std::string, std::deque<Fault>> faults_;
};

}  // namespace devserver
