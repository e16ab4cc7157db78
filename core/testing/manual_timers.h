// Delays on a virtual time line for tests: nothing wakes until the test moves time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "core/runtime/timers.h"
#include "core/testing/test_clock.h"

namespace kestrel::testing {

// Timers on a virtual time line that starts at 0 and moves only in advance().
// Drive it from the thread that runs the io_context, outside any handler.
class ManualTimers final : public runtime::Timers {
 public:
  // When `clock` is given, advancing also moves it, so wall time and delays agree.
  explicit ManualTimers(boost::asio::io_context& io, TestClock* clock = nullptr);
  ~ManualTimers() override;

  boost::asio::awaitable<void> sleep(std::chrono::milliseconds delay) override;

  // Moves virtual time forward by `by`, waking every sleeper that falls due in
  // order of due time (ties in order of sleeping) and running the io_context
  // after each, so sleeps started by a woken coroutine inside the window fire too.
  void advance(std::chrono::milliseconds by);
  // Runs ready handlers without moving time (lets freshly spawned work reach its sleep).
  void settle();

  std::chrono::milliseconds elapsed() const { return now_; }
  // Sleepers not yet woken (those whose coroutine is gone are not counted).
  std::size_t pending() const;

 private:
  struct Sleeper;
  boost::asio::io_context& io_;
  TestClock* clock_;
  std::chrono::milliseconds now_{0};
  std::uint64_t nextSeq_ = 0;
  // Weak: a sleeper lives in its coroutine's frame and goes away with it.
  std::vector<std::weak_ptr<Sleeper>> sleepers_;
};

}  // namespace kestrel::testing
