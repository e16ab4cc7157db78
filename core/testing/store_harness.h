// One rig for a store's tests, so each test file declares only its store: the
// loop, a test clock whose delays run on manual timers, the command table with
// its state notifier (every state event kept), a temporary student database and an
// API client with its outbox (pointing nowhere unless a test gives a server).
// `call(target, op, args)` runs an operation the way the page does, through the
// table, and returns its answer or throws its error.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/net/outbox.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/state_notifier.h"
#include "core/store/database.h"
#include "core/testing/manual_timers.h"
#include "core/testing/test_clock.h"
#include "core/testing/test_support.h"

namespace kestrel::testing {

class StoreHarness {
 public:
  using json = nlohmann::json;

  // `start` is the clock's moment; `offset` the local time zone's.
  explicit StoreHarness(runtime::Clock::TimePoint start, std::chrono::seconds offset = {},
                        net::ApiClientOptions apiOptions = {});
  StoreHarness(const StoreHarness&) = delete;
  StoreHarness& operator=(const StoreHarness&) = delete;

  // Runs ready work without moving time: a pending save sleeps on the manual
  // timers until the test advances them.
  json call(const std::string& target, const std::string& op, json args = json::object());

  TempDir dir;
  boost::asio::io_context io;
  TestClock clock;
  ManualTimers timers{io, &clock};
  runtime::CommandTable table;
  // The payloads of the state events the stores sent, in order.
  std::vector<json> events;
  runtime::StateNotifier notifier{
      io.get_executor(), table, [this](const std::string&, const json& p) { events.push_back(p); }};
  store::Database db{io.get_executor(), timers, clock, dir.path() / "db"};
  net::NetworkStore network{notifier};
  net::ApiClient api;
  net::Outbox outbox{io.get_executor(), db, api, clock};
};

}  // namespace kestrel::testing
