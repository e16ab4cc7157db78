// Delays for core code. The real build waits on asio::steady_timer; tests use
// ManualTimers and move time themselves, so timed behaviour is deterministic.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

namespace kestrel::runtime {

class TestClock;

class Timers {
 public:
  virtual ~Timers() = default;
  // Completes after `delay`; honours asio cancellation of the awaiting operation.
  virtual boost::asio::awaitable<void> sleep(std::chrono::milliseconds delay) = 0;
};

class SteadyTimers final : public Timers {
 public:
  boost::asio::awaitable<void> sleep(std::chrono::milliseconds delay) override;
};

// Timers on a virtual time line that starts at 0 and moves only in advance().
// Drive it from the thread that runs the io_context, outside any handler.
class ManualTimers final : public Timers {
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

}  // namespace kestrel::runtime
