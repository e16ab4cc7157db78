/*
 * Hands closures from the posting threads to one worker through a deque guarded by a mutex.
 * Posting appends and wakes the worker, which takes from the front; destruction raises the stop
 * flag under the same mutex, wakes the worker and joins it.
 */
#include "host/headless/host_thread.h"

#include <exception>
#include <string>

#include "core/runtime/log.h"

namespace kestrel::headless {

HostThread::HostThread() : thread_([this] { run(); }) {}

HostThread::~HostThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void HostThread::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void HostThread::run() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue here means stopping is set, so work queued before the stop still runs.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      // Runs with the mutex released, so work may post more work without deadlocking.
      work();
    } catch (const std::exception& e) {
      runtime::logLine("host", std::string("host command failed: ") + e.what());
    }
  }
}

}  // namespace kestrel::headless
