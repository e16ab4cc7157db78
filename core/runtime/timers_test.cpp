#include "core/runtime/timers.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/runtime/clock.h"

namespace kestrel::runtime {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(SteadyTimers, SleepCompletesOnARealLoop) {
  asio::io_context io;
  SteadyTimers timers;
  auto future = asio::co_spawn(
      io,
      [&]() -> asio::awaitable<bool> {
        co_await timers.sleep(5ms);
        co_return true;
      },
      asio::use_future);
  io.run();
  EXPECT_TRUE(future.get());
}

TEST(Clocks, SystemClockFollowsTheLocalTimeZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  SystemClock clock;
  // POSIX zone strings need no zone database: "WAT-1" is UTC+1 (Lagos).
  ::setenv("TZ", "WAT-1", 1);
  ::tzset();
  EXPECT_EQ(clock.utcOffset(clock.now()), 1h);
  // A zone with daylight saving: the offset depends on the moment asked about.
  ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
  ::tzset();
  const auto january = std::chrono::sys_days{std::chrono::year{2026} / 1 / 15};
  const auto july = std::chrono::sys_days{std::chrono::year{2026} / 7 / 15};
  EXPECT_EQ(clock.utcOffset(january), -5h);
  EXPECT_EQ(clock.utcOffset(july), -4h);
  if (old) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace kestrel::runtime
