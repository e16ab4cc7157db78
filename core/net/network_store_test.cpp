#include "core/net/network_store.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/runtime/command_table.h"
#include "core/runtime/state_notifier.h"

namespace kestrel::net {
namespace {

using json = nlohmann::json;

class NetworkStoreTest : public ::testing::Test {
 protected:
  NetworkStoreTest()
      : notifier(io.get_executor(), table, [this](const std::string& event, const json& payload) {
          EXPECT_EQ(event, "core://state");
          events.push_back(payload);
        }) {
    store.registerOperations(table);
    store.onReconnect.add([this] { ++reconnects; });
  }

  // One operation through the command table, as the page calls it.
  json call(const std::string& op) {
    auto result = boost::asio::co_spawn(
        io, table.run("core", {{"target", "network"}, {"op", op}, {"args", json::object()}}),
        boost::asio::use_future);
    turn();
    return result.get();
  }

  // Delivers a platform event in its own turn of the loop, as the host does.
  void platform(bool online) {
    store.platformChanged(online);
    turn();
  }

  void turn() {
    io.restart();
    io.run();
  }

  boost::asio::io_context io;
  runtime::CommandTable table;
  std::vector<json> events;
  runtime::StateNotifier notifier;
  NetworkStore store{notifier};
  int reconnects = 0;
};

json state(bool online) {
  return {{"target", "network"},
          {"state", {{"isOnline", online}, {"connectionType", "unknown"}, {"isMetered", false}}}};
}

TEST_F(NetworkStoreTest, StartsFromThePlatformIndicatorWithoutStartingASync) {
  EXPECT_EQ(table.snapshot("network"), state(true)["state"]);
  // The host learns the indicator only after the core exists: still the start value.
  platform(false);
  EXPECT_FALSE(store.isOnline());
  EXPECT_EQ(call("init"), nullptr);
  EXPECT_EQ(table.snapshot("network"), state(false)["state"]);
  EXPECT_EQ(reconnects, 0);
  // A machine that starts with a network does not sync because of it either.
  platform(true);
  EXPECT_EQ(reconnects, 1);
}

TEST_F(NetworkStoreTest, LosingAndRegainingTheConnectionStartsOneSync) {
  call("init");
  call("init");  // subscribes once
  platform(false);
  platform(false);
  EXPECT_EQ(reconnects, 0);
  platform(true);
  platform(true);
  EXPECT_EQ(reconnects, 1);
  EXPECT_EQ(events, (std::vector<json>{state(false), state(true)}));
  EXPECT_FALSE(store.isMetered());
}

TEST_F(NetworkStoreTest, DestroyStopsUpdatesAndInitSubscribesAgain) {
  call("init");
  store.destroy();
  events.clear();
  platform(false);
  platform(true);
  platform(false);
  EXPECT_TRUE(store.isOnline());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(reconnects, 0);
  // Subscribing again starts from where the platform stands now, without an event of its own.
  call("init");
  EXPECT_FALSE(store.isOnline());
  EXPECT_EQ(events, std::vector<json>{state(false)});
  EXPECT_EQ(reconnects, 0);
  platform(true);
  EXPECT_EQ(reconnects, 1);
}

TEST_F(NetworkStoreTest, AFailingReconnectHookDoesNotStopTheOthers) {
  int later = 0;
  store.onReconnect.add([] { throw std::runtime_error("sync refused"); });
  store.onReconnect.add([&] { ++later; });
  call("init");
  platform(false);
  platform(true);
  EXPECT_EQ(reconnects, 1);
  EXPECT_EQ(later, 1);
  EXPECT_TRUE(store.isOnline());
}

}  // namespace
}  // namespace kestrel::net
