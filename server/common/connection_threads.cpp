#include "common/connection_threads.h"

#include <chrono>
#include <thread>

namespace devserver {
namespace {

// Threads kept while idle, and how long the others wait for work before leaving.
constexpr std::size_t kKept = 8;
constexpr auto kIdleLife = std::chrono::seconds(30);

}  // namespace

ConnectionThreads::ConnectionThreads(std::size_t cap) : cap_(cap < 1 ? 1 : cap) {}

ConnectionThreads::~ConnectionThreads() {
  shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(fn));
  // Idle threads take what they can; a thread more only when they cannot all be served.
  if (jobs_.size() <= idle_) {
    wake_.notify_one();
    return;
  }
  if (live_ >= cap_) return;
  ++live_;
  std::thread([this] { work(); }).detach();
}

void ConnectionThreads::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woken =
        wake_.wait_for(lock, kIdleLife, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) {
      if (stopping_ || (!woken && live_ > kKept)) break;
      continue;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  --live_;
  // Signalled only once this thread no longer touches the queue.
  std::notify_all_at_thread_exit(gone_, std::move(lock));
}

void ConnectionThreads::shutdown() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  wake_.notify_all();
  gone_.wait(lock, [this] { return live_ == 0; });
}

}  // namespace devserver
