// Delays for core code. The real build waits on asio::steady_timer; tests use
// testing::ManualTimers and move time themselves, so timed behaviour is deterministic.
#pragma once

#include <chrono>

#include <boost/asio/awaitable.hpp>

namespace kestrel::runtime {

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

}  // namespace kestrel::runtime
