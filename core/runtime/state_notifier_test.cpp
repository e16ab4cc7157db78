#include "core/runtime/state_notifier.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/runtime/command_table.h"

namespace kestrel::runtime {
namespace {

class StateNotifierTest : public ::testing::Test {
 protected:
  StateNotifierTest()
      : notifier(io.get_executor(), table, [this](const std::string& event, const json& payload) {
          events.push_back({{"event", event}, {"payload", payload}});
        }) {
    table.addStore(
        "user",
        [this] {
          return json{{"count", userCount}};
        },
        nullptr);
    table.addStore(
        "sync",
        [] {
          return json{{"running", false}};
        },
        nullptr);
  }

  void runLoop() {
    io.restart();
    io.run();
  }

  boost::asio::io_context io;
  CommandTable table;
  std::vector<json> events;
  StateNotifier notifier;
  int userCount = 0;
};

TEST_F(StateNotifierTest, ChangesInOneTurnGiveOneEventWithTheLatestSnapshot) {
  boost::asio::post(io, [&] {
    userCount = 1;
    notifier.changed("user");
    userCount = 2;
    notifier.changed("user");
  });
  runLoop();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], json({{"event", "core://state"},
                             {"payload", {{"target", "user"}, {"state", {{"count", 2}}}}}}));
}

TEST_F(StateNotifierTest, EachChangedStoreGetsItsOwnEventInOrderOfFirstChange) {
  boost::asio::post(io, [&] {
    notifier.changed("sync");
    notifier.changed("user");
    notifier.changed("sync");
  });
  runLoop();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["payload"]["target"], "sync");
  EXPECT_EQ(events[1]["payload"]["target"], "user");
}

TEST_F(StateNotifierTest, ChangesInLaterTurnsAreSentAgain) {
  boost::asio::post(io, [&] { notifier.changed("user"); });
  runLoop();
  userCount = 5;
  boost::asio::post(io, [&] { notifier.changed("user"); });
  runLoop();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["payload"]["state"]["count"], 5);
}

TEST_F(StateNotifierTest, AnUnknownStoreIsSkippedWithoutStoppingTheOthers) {
  boost::asio::post(io, [&] {
    notifier.changed("nope");
    notifier.changed("user");
  });
  runLoop();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["target"], "user");
}

}  // namespace
}  // namespace kestrel::runtime
