#include "core/runtime/await_built.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "core/runtime/single_flight.h"

namespace kestrel::runtime {
namespace {

namespace asio = boost::asio;

// Counts its copies coming and going: a value destroyed twice shows as more
// gone than made (GCC 12 does that to such a value captured by a lambda, or
// made by a conditional, inside a plain co_await expression).
struct Counts {
  int made = 0;
  int gone = 0;
};
struct Probe {
  explicit Probe(Counts& c) : counts(&c) { ++counts->made; }
  Probe(const Probe& other) : counts(other.counts) { ++counts->made; }
  Probe& operator=(const Probe&) = delete;
  ~Probe() { ++counts->gone; }
  Counts* counts;
};

asio::awaitable<int> weigh(Probe, std::string label) {
  co_return static_cast<int>(label.size());
}

// Awaits `op` to the end on a fresh loop; the text of a failure, if any.
template <class T>
std::string runToEnd(asio::awaitable<T> op) {
  asio::io_context io;
  std::string error = "never finished";
  asio::co_spawn(io, std::move(op), [&](std::exception_ptr e, auto&&...) {
    error.clear();
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      error = ex.what();
    }
  });
  io.run();
  return error;
}

TEST(AwaitBuilt, WhatTheBuilderHandsOnIsDestroyedOnceAndTheResultArrives) {
  Counts counts;
  int result = 0;
  auto caller = [&](bool longLabel) -> asio::awaitable<void> {
    SingleFlight<int> flight(co_await asio::this_coro::executor);
    Probe probe(counts);
    // A capture by copy handed to the single flight, as the feeds do.
    result += co_await awaitBuilt(
        [&] { return flight.run([probe]() -> asio::awaitable<int> { co_return 1; }); });
    // Arguments chosen by conditionals, as the outbox builds its posts.
    result += co_await awaitBuilt([&] {
      return weigh(longLabel ? Probe(counts) : probe, longLabel ? std::string(40, 'x') : "ab");
    });
  };
  EXPECT_EQ(runToEnd(caller(true)), "");
  EXPECT_EQ(runToEnd(caller(false)), "");
  EXPECT_EQ(result, 1 + 40 + 1 + 2);
  EXPECT_GT(counts.made, 0);
  EXPECT_EQ(counts.gone, counts.made);
}

TEST(AwaitBuilt, AFailureOfTheOperationReachesTheCaller) {
  auto caller = []() -> asio::awaitable<void> {
    SingleFlight<void> flight(co_await asio::this_coro::executor);
    co_await awaitBuilt([&] {
      return flight.run([]() -> asio::awaitable<void> {
        throw std::runtime_error("server said no");
        co_return;
      });
    });
  };
  EXPECT_EQ(runToEnd(caller()), "server said no");
}

}  // namespace
}  // namespace kestrel::runtime
