#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/deferred.h"
#include "core/runtime/hook_list.h"
#include "core/runtime/merged_runs.h"
#include "core/runtime/single_flight.h"
#include "core/runtime/validity.h"

namespace kestrel::runtime {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Work that finishes only when the test opens its gate.
struct Gate {
  explicit Gate(asio::io_context& io) : opened(io.get_executor()) {}
  asio::awaitable<void> wait() { co_await opened.wait(); }
  Deferred<void> opened;
};

// Runs what is ready; restarts a loop that ran out of work before.
void settle(asio::io_context& io) {
  io.restart();
  io.poll();
}

template <class T>
struct Outcome {
  bool done = false;
  T value{};
  std::string error;
};

template <class T>
void collect(asio::io_context& io, asio::awaitable<T> op, Outcome<T>& out) {
  asio::co_spawn(io, std::move(op), [&out](std::exception_ptr e, T value) {
    out.done = true;
    out.value = value;
    if (e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        out.error = ex.what();
      }
    }
  });
}

TEST(SingleFlight, LaterCallersJoinTheRunningWorkAndShareItsResult) {
  asio::io_context io;
  SingleFlight<int> flight(io.get_executor());
  Gate gate(io);
  int started = 0;
  auto work = [&]() -> asio::awaitable<int> {
    ++started;
    co_await gate.wait();
    co_return 42;
  };
  Outcome<int> a, b;
  collect(io, flight.run(work), a);
  settle(io);
  collect(io, flight.run(work), b);
  settle(io);
  EXPECT_TRUE(flight.running());
  gate.opened.resolve();
  settle(io);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(a.done && b.done);
  EXPECT_EQ(a.value, 42);
  EXPECT_EQ(b.value, 42);
  EXPECT_FALSE(flight.running());

  // Once finished, the next call starts afresh.
  Outcome<int> c;
  collect(io, flight.run(work), c);
  settle(io);
  EXPECT_EQ(started, 2);
}

TEST(SingleFlight, AFailureReachesEveryCaller) {
  asio::io_context io;
  SingleFlight<int> flight(io.get_executor());
  Gate gate(io);
  auto work = [&]() -> asio::awaitable<int> {
    co_await gate.wait();
    throw std::runtime_error("server said no");
  };
  Outcome<int> a, b;
  collect(io, flight.run(work), a);
  collect(io, flight.run(work), b);
  settle(io);
  gate.opened.resolve();
  settle(io);
  EXPECT_EQ(a.error, "server said no");
  EXPECT_EQ(b.error, "server said no");
}

TEST(SingleFlight, ACallerThatGoesAwayDoesNotCutTheWorkShort) {
  asio::io_context io;
  SingleFlight<int> flight(io.get_executor());
  Gate gate(io);
  bool finished = false;
  auto work = [&]() -> asio::awaitable<int> {
    co_await gate.wait();
    finished = true;
    co_return 1;
  };
  {
    // The first caller's coroutine is cancelled while it waits.
    asio::cancellation_signal leave;
    asio::co_spawn(io, flight.run(work),
                   asio::bind_cancellation_slot(leave.slot(), asio::detached));
    settle(io);
    leave.emit(asio::cancellation_type::terminal);
    settle(io);
  }
  Outcome<int> joiner;
  collect(io, flight.run(work), joiner);
  settle(io);
  gate.opened.resolve();
  settle(io);
  EXPECT_TRUE(finished);
  EXPECT_EQ(joiner.value, 1);
}

TEST(SingleFlight, InvalidatingTheTicketCancelsTheWorkAtOnce) {
  asio::io_context io;
  SingleFlight<int> flight(io.get_executor());
  Validity validity;
  auto work = [&]() -> asio::awaitable<int> {
    asio::steady_timer longWait(io, 1h);
    co_await longWait.async_wait(asio::use_awaitable);
    co_return 7;
  };
  Outcome<int> out;
  collect(io, flight.run(work, validity.ticket()), out);
  settle(io);
  EXPECT_FALSE(out.done);
  validity.invalidate();
  io.run_for(1s);
  ASSERT_TRUE(out.done);
  EXPECT_FALSE(out.error.empty());
  EXPECT_FALSE(flight.running());
}

TEST(Validity, TicketsLastUntilTheNextInvalidation) {
  Validity validity;
  const Ticket before = validity.ticket();
  EXPECT_TRUE(before.valid());
  EXPECT_NO_THROW(before.check());
  validity.invalidate();
  const Ticket after = validity.ticket();
  EXPECT_FALSE(before.valid());
  EXPECT_THROW(before.check(), Superseded);
  EXPECT_TRUE(after.valid());
  EXPECT_FALSE(Ticket().valid());
  try {
    before.check("The signed-in student changed");
    FAIL();
  } catch (const Superseded& e) {
    EXPECT_STREQ(e.what(), "The signed-in student changed");
  }
}

TEST(Validity, AnOutlivedValidityLeavesItsTicketsInvalid) {
  Ticket ticket;
  {
    Validity validity;
    ticket = validity.ticket();
  }
  EXPECT_FALSE(ticket.valid());
}

TEST(MergedRuns, RequestsDuringARunMergeIntoOneFollowUpThatCarriesAnyFlag) {
  asio::io_context io;
  std::vector<bool> runs;
  std::vector<std::unique_ptr<Gate>> gates;
  MergedRuns merged(io.get_executor(), [&](bool flag) -> asio::awaitable<void> {
    runs.push_back(flag);
    gates.push_back(std::make_unique<Gate>(io));
    co_await gates.back()->wait();
  });
  int resolved = 0;
  auto ask = [&](bool flag) {
    asio::co_spawn(io, merged.request(flag), [&](std::exception_ptr) { ++resolved; });
    settle(io);
  };
  ask(false);
  ask(false);
  ask(true);
  ask(false);
  ASSERT_EQ(runs.size(), 1u);
  gates[0]->opened.resolve();
  settle(io);
  // The first resolved; the follow-up started at once, forced because one asked.
  EXPECT_EQ(resolved, 1);
  ASSERT_EQ(runs, (std::vector<bool>{false, true}));
  // A request during the follow-up waits for a run that starts after it.
  ask(false);
  gates[1]->opened.resolve();
  settle(io);
  EXPECT_EQ(resolved, 4);
  ASSERT_EQ(runs, (std::vector<bool>{false, true, false}));
  gates[2]->opened.resolve();
  settle(io);
  EXPECT_EQ(resolved, 5);
  EXPECT_FALSE(merged.running());
}

TEST(MergedRuns, AFailedRunIsReportedAndItsCallersStillResolve) {
  asio::io_context io;
  std::string reported;
  MergedRuns merged(
      io.get_executor(),
      [](bool) -> asio::awaitable<void> {
        throw std::runtime_error("disk full");
        co_return;
      },
      [&](std::exception_ptr e) {
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          reported = ex.what();
        }
      });
  bool resolved = false;
  asio::co_spawn(io, merged.request(), [&](std::exception_ptr e) { resolved = !e; });
  settle(io);
  EXPECT_TRUE(resolved);
  EXPECT_EQ(reported, "disk full");
}

TEST(HookList, EveryListenerHearsEvenWhenOneThrows) {
  HookList<int> hooks("test");
  std::vector<int> heard;
  hooks.add([&](int v) { heard.push_back(v); });
  hooks.add([](int) { throw std::runtime_error("broken listener"); });
  hooks.add([&](int v) { heard.push_back(v * 10); });
  hooks(3);
  EXPECT_EQ(heard, (std::vector<int>{3, 30}));
}

TEST(Deferred, WaitersGetTheFirstSettlementOnly) {
  asio::io_context io;
  Deferred<int> deferred(io.get_executor());
  Outcome<int> a;
  collect(io, deferred.wait(), a);
  settle(io);
  deferred.resolve(5);
  deferred.reject(std::make_exception_ptr(std::runtime_error("late")));
  Outcome<int> b;
  collect(io, deferred.wait(), b);
  settle(io);
  EXPECT_EQ(a.value, 5);
  EXPECT_EQ(b.value, 5);
  EXPECT_TRUE(b.error.empty());
}

}  // namespace
}  // namespace kestrel::runtime
