// The server's workers: each connection gets a thread of its own, up to a cap.
// A worker is held for as long as its client takes to send a request, so a fixed
// handful of them (cpp-httplib's default pool) is starved by a few clients that
// send their headers slowly, and every real request then waits behind them.
// Threads come only under load and the ones past a small core leave when idle;
// past the cap, connections wait their turn in order.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace devserver {

class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t cap);
  ~ConnectionThreads() override;

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then returns once every thread has left.
  void shutdown() override;

 private:
  void work();

  const std::size_t cap_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable gone_;
  std::deque<std::function<void()>> jobs_;
  std::size_t live_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace devserver
