// kestrel-core's stand-in for the window's main thread: host commands (the
// secret ones block on the Secret Service) run here one at a time, in the order
// they were asked, whether the client or the core asked for them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrel::headless {

class HostThread {
 public:
  HostThread();
  // Runs what is still queued, then joins.
  ~HostThread();
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;

  void post(std::function<void()> work);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the queue exists
};

}  // namespace kestrel::headless
