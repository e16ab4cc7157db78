/*
 * Suspends the calling coroutine on a timer bound to its own executor, so no thread blocks; a
 * cancelled wait surfaces as an exception from the co_await.
 */
#include "core/runtime/timers.h"

#include <algorithm>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "core/runtime/clock.h"

namespace kestrel::runtime {

namespace asio = boost::asio;

asio::awaitable<void> SteadyTimers::sleep(std::chrono::milliseconds delay) {
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace kestrel::runtime
