/*
 * Checks the virtual timers and the test clock by spawning sleeping coroutines, advancing time by
 * hand and comparing what was recorded on waking. The timer tests share a fixture that wires an
 * io_context, a clock and the timers together, and they run on the test's own thread without real
 * waiting. The last test uses a clock alone.
 */
#include "core/testing/manual_timers.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace kestrel::testing {

using runtime::Clock;
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

class ManualTimersTest : public ::testing::Test {
 protected:
  // Spawns a coroutine that sleeps `delay` and then records `label`
  // with the virtual time it woke at.
  void sleeper(std::string label, std::chrono::milliseconds delay) {
    // The captures are copies because the coroutine first runs in a later poll, after this
    // function has returned.
    asio::co_spawn(
        io,
        [this, label, delay]() -> asio::awaitable<void> {
          co_await timers.sleep(delay);
          woke.push_back(label + "@" + std::to_string(timers.elapsed().count()));
        },
        asio::detached);
  }

  asio::io_context io;
  TestClock clock{Clock::TimePoint{} + 1000s};
  ManualTimers timers{io, &clock};
  std::vector<std::string> woke;
};

TEST_F(ManualTimersTest, NothingFiresBeforeItsTime) {
  sleeper("a", 100ms);
  timers.settle();
  EXPECT_EQ(timers.pending(), 1u);
  timers.advance(99ms);
  EXPECT_TRUE(woke.empty());
  // Due times are inclusive: at 100 ms the due value is not greater than the target, so the
  // sleeper wakes.
  timers.advance(1ms);
  EXPECT_EQ(woke, std::vector<std::string>({"a@100"}));
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(ManualTimersTest, FiresInDueOrderThenSleepingOrder) {
  sleeper("late", 300ms);
  sleeper("first", 100ms);
  sleeper("tie-1", 200ms);
  sleeper("tie-2", 200ms);
  // No settle() is needed first: advance() starts the four spawned coroutines at time 0, and the
  // tie at 200 ms goes to the lower sequence number.
  timers.advance(1s);
  EXPECT_EQ(woke, std::vector<std::string>({"first@100", "tie-1@200", "tie-2@200", "late@300"}));
  EXPECT_EQ(timers.elapsed(), 1000ms);
}

TEST_F(ManualTimersTest, ASleepStartedByAWokenCoroutineFiresWithinTheSameAdvance) {
  asio::co_spawn(
      io,
      [this]() -> asio::awaitable<void> {
        for (int i = 0; i < 3; ++i) {
          co_await timers.sleep(400ms);
          woke.push_back(std::to_string(timers.elapsed().count()));
        }
      },
      asio::detached);
  // Sleeps fall due at 400 and 800; the third, due at 1200, lies past the target of 1000 and waits
  // for the next call.
  timers.advance(1000ms);
  EXPECT_EQ(woke, std::vector<std::string>({"400", "800"}));
  timers.advance(200ms);
  EXPECT_EQ(woke.back(), "1200");
}

TEST_F(ManualTimersTest, MovesTheTestClockWithVirtualTime) {
  Clock::TimePoint seen{};
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await timers.sleep(250ms);
        seen = clock.now();
      },
      asio::detached);
  // The clock reads 1000.25 s at the wake, then gains the remaining 750 ms before advance()
  // returns.
  timers.advance(1s);
  EXPECT_EQ(seen, Clock::TimePoint{} + 1000s + 250ms);
  EXPECT_EQ(clock.now(), Clock::TimePoint{} + 1001s);
}

TEST_F(ManualTimersTest, ACancelledSleepThrowsAndLeavesNoSleeper) {
  using namespace asio::experimental::awaitable_operators;
  auto future = asio::co_spawn(
      io,
      [this]() -> asio::awaitable<int> {
        // The shorter sleep wins the race and cancels the longer one.
        auto result = co_await (timers.sleep(500ms) || timers.sleep(100ms));
        co_return static_cast<int>(result.index());
      },
      asio::use_future);
  timers.advance(100ms);
  // Index 1 is the 100 ms operand. get() would block the only thread running the io_context, so
  // advance() must already have finished the race.
  EXPECT_EQ(future.get(), 1);
  EXPECT_EQ(timers.pending(), 0u);
  timers.advance(1s);  // the cancelled one must not wake anything
}

TEST(Clocks, TestClockMovesOnlyWhenTold) {
  TestClock clock(Clock::TimePoint{} + 10s, 1h);
  EXPECT_EQ(clock.now(), Clock::TimePoint{} + 10s);
  clock.advance(1500ms);
  EXPECT_EQ(clock.now(), Clock::TimePoint{} + 11500ms);
  clock.set(Clock::TimePoint{});
  EXPECT_EQ(clock.now(), Clock::TimePoint{});
  EXPECT_EQ(clock.utcOffset(clock.now()), 1h);
  clock.setUtcOffset(-5h);
  EXPECT_EQ(clock.utcOffset(clock.now()), -5h);
}

}  // namespace
}  // namespace kestrel::testing
