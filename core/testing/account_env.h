// Test helper (header only, never part of the library): the whole core wired
// by the app's own composition root — real student databases, device storage,
// API client, outbox and every store — on an io_context the test runs itself,
// against the API the test names, with a test clock and manual timers, and a
// host double that keeps secrets in memory and records the addresses it is
// asked to open and the events it is given.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/app/composition_root.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/context.h"
#include "core/runtime/device_kv.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/timers.h"
#include "core/testing/manual_timers.h"
#include "core/testing/test_support.h"

namespace kestrel::testing {

// Answers each host command inside the call itself, so done runs before runHostCommand returns.
// Tests reach straight into the public members to plant secrets, force failures and read what was
// recorded.
class MemoryHost : public runtime::HostServices {
 public:
  using json = nlohmann::json;

  void emit(const std::string& event, const json& payload) override {
    events.emplace_back(event, payload);
  }

  void runHostCommand(const std::string& cmd, const json& args,
                      std::function<void(runtime::Reply)> done) override {
    // Handled ahead of the failure switch, so a test can break secret storage and still see which
    // addresses are opened.
    if (cmd == "plugin:shell|open") {
      opened.push_back(args.at("path").get<std::string>());
      done({true, nullptr, {}});
      return;
    }
    // While this is set, every other command fails with its text and the stored secrets stay as
    // they are.
    if (failSecrets) {
      done({false, nullptr, *failSecrets});
      return;
    }
    const std::string name = args.at("name");
    if (cmd == "secret_get") {
      auto it = secrets.find(name);
      // A secret that was never stored is a successful reply with null, which keeps "nothing
      // there" apart from "storage failed".
      done({true, it == secrets.end() ? json(nullptr) : json(it->second), {}});
    } else if (cmd == "secret_set") {
      secrets[name] = args.at("value").get<std::string>();
      done({true, nullptr, {}});
    } else if (cmd == "secret_delete") {
      // Deleting a name that is not stored succeeds too.
      secrets.erase(name);
      done({true, nullptr, {}});
    } else {
      done({false, nullptr, "command " + cmd + " not allowed"});
    }
  }

  // Returns copies of the payloads in the order they were emitted.
  std::vector<json> eventsNamed(const std::string& name) const {
    std::vector<json> found;
    for (const auto& [event, payload] : events)
      if (event == name) found.push_back(payload);
    return found;
  }

  std::map<std::string, std::string> secrets;  // by prefixed name
  // Holds the error text to reply with; empty means that secret commands work.
  std::optional<std::string> failSecrets;
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, json>> events;
};

class AccountEnv {
 public:
  using json = nlohmann::json;

  explicit AccountEnv(const std::string& apiBase)
      : root(context, app::RootOptions{apiBase}),
        database(root.database()),
        network(root.network()),
        api(root.api()),
        secrets(root.secrets()),
        outbox(root.outbox()),
        user(root.user()),
        auth(root.auth()) {}

  // Runs the loop until `op` is done (bounded, so a hang fails the test).
  template <class T>
  T run(boost::asio::awaitable<T> op) {
    auto future = boost::asio::co_spawn(io, std::move(op), boost::asio::use_future);
    runUntil([&] { return ready(future); });
    // Rethrows whatever the operation threw, so a test can expect an exception from run directly.
    return future.get();
  }

  template <class T>
  std::future<T> spawn(boost::asio::awaitable<T> op) {
    auto future = boost::asio::co_spawn(io, std::move(op), boost::asio::use_future);
    // An io_context that has run out of work stays stopped, and poll would return at once without
    // this call. After it, the operation runs up to its first real wait and the caller gets the
    // future still open.
    io.restart();
    io.poll();
    return future;
  }

  template <class Pred>
  void runUntil(Pred done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // Measured in real time, because the test clock stands still unless a test moves it and could
    // never end a hang.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "the core loop did not finish in time";
        // ADD_FAILURE does not leave the function. Without the throw, run would go on to
        // future.get() and block for good, as nothing would be driving the loop.
        throw std::runtime_error("timed out");
      }
      io.restart();
      // Short slices let the condition be checked again even when network work keeps the loop busy
      // or waiting.
      io.run_for(std::chrono::milliseconds(5));
    }
    io.restart();
    // Runs handlers that became ready together with the condition, so that a test does not look at
    // half-finished follow-up work.
    io.poll();
  }

  template <class T>
  static bool ready(std::future<T>& future) {
    // A wait of zero seconds only asks for the state and does not block the loop's thread.
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  // Runs one page command ("core" or "core_state") as the bridge would.
  json command(const std::string& cmd, json args) { return run(table.run(cmd, std::move(args))); }
  json call(const std::string& target, const std::string& op, json args = json::object()) {
    return command("core", {{"target", target}, {"op", op}, {"args", std::move(args)}});
  }

  // Reads the host's map directly, not through SecretStore, so it shows what was really stored.
  // Gives nothing when no session is kept.
  std::optional<account::Session> storedSession() const {
    auto it = host.secrets.find("kestrel.session");
    if (it == host.secrets.end()) return std::nullopt;
    return account::sessionFromText(it->second);
  }

  TempDir dir;
  // Outlives every part built on it: a connection still open when the test
  // ends closes against a live loop.
  boost::asio::io_context io;
  testing::TestClock clock{runtime::Clock::TimePoint{} + std::chrono::seconds(1'797'000'000)};
  testing::ManualTimers timers{io, &clock};
  runtime::CommandTable table;
  MemoryHost host;
  runtime::StateNotifier notifier{io.get_executor(), table,
                                  [this](const std::string& e, const json& p) { host.emit(e, p); }};
  runtime::DeviceKv kv{dir.str()};
  runtime::Lifecycle lifecycle;
  runtime::Context context{io, clock, timers, table, notifier, kv, lifecycle, host, dir.str()};
  app::CompositionRoot root;
  store::Database& database;
  net::NetworkStore& network;
  net::ApiClient& api;
  account::SecretVault& secrets;
  net::Outbox& outbox;
  account::UserStore& user;
  account::SignInFlows& auth;
};

}  // namespace kestrel::testing
