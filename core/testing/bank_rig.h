// Test helper (header only, never part of the library): the core's server
// link and the student's database wired to a real kestrel-devserver serving a
// bank written for the test, a student signed in on it, and a way to run a
// coroutine to its end on the test's own io_context.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "core/account/pkce.h"
#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/timers.h"
#include "core/store/database.h"
#include "core/testing/devserver_process.h"
#include "core/testing/every_table.h"
#include "core/testing/test_support.h"

namespace kestrel::testing {

using json = nlohmann::json;

// A content folder for the dev server: `perSubject` generated questions for
// each named subject, and a two-item library unless `withLibrary` is false.
inline void writeBankFixture(const std::filesystem::path& dir,
                             const std::vector<std::pair<std::string, int>>& perSubject,
                             bool withLibrary = true) {
  std::filesystem::create_directories(dir / "questions");
  for (const auto& [subject, count] : perSubject) {
    json items = json::array();
    for (int i = 0; i < count; ++i) {
      char id[64];
      std::snprintf(id, sizeof id, "%s-%05d", subject.c_str(), i);
      json item = {{"id", id},
                   {"subject", subject},
                   {"c",
                    {{"b", "Question " + std::to_string(i)},
                     {"o", {"A", "B", "C", "D"}},
                     {"a", i % 4},
                     {"e", "Because."}}}};
      if (i % 3) item["topic"] = "topic-" + std::to_string(i % 3);
      if (i % 2) item["year"] = 2010 + i % 10;
      items.push_back(std::move(item));
    }
    std::ofstream(dir / "questions" / (subject + ".json")) << items.dump();
  }
  if (withLibrary) {
    json library = json::array({{{"id", "note-1"},
                                 {"type", "note"},
                                 {"subject", "physics"},
                                 {"title", "Motion"},
                                 {"c", {{"body", "Text"}}}},
                                {{"id", "novel-1"},
                                 {"type", "novel"},
                                 {"title", "The Guide"},
                                 {"c", {{"body", "Text"}}}}});
    std::ofstream(dir / "library.json") << library.dump();
  }
}

struct SignedIn {
  std::string token;
  std::string userId;
  json account;
};

// The browser sign-in done by hand against the dev server (auto-approve).
inline SignedIn signInDirect(const DevServerProcess& server) {
  const std::string verifier = account::makeVerifier();
  const std::string link =
      server.approve(server.origin() + "/auth/desktop/start?state=" + account::makeState() +
                     "&challenge=" + account::challengeFor(verifier));
  auto at = link.find("code=");
  if (at == std::string::npos) throw std::runtime_error("no code in " + link);
  std::string code = link.substr(at + 5);
  code = code.substr(0, code.find('&'));
  const json reply =
      server.post("/api/auth/desktop/exchange", {{"code", code}, {"verifier", verifier}});
  return {reply.at("token"), reply.at("account").at("user").at("id"), reply.at("account")};
}

// Runs `work` on `io` until it finishes (bounded, so a hang fails the test).
template <class T>
T drive(boost::asio::io_context& io, boost::asio::awaitable<T> work,
        std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto future = boost::asio::co_spawn(io, std::move(work), boost::asio::use_future);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  io.restart();
  while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("drive: timed out");
    io.restart();
    io.run_one_for(std::chrono::milliseconds(50));
  }
  return future.get();
}

// The core's parts the bank routine stands on, talking to `server` as `session`.
struct CoreRig {
  CoreRig(const DevServerProcess& server, const SignedIn& session)
      : api(io.get_executor(), network, clock, optionsFor(server)),
        database(io.get_executor(), timers, clock, dir.path() / "db") {
    api.setAuthToken(session.token);
    ownEveryTable(database);
    database.open(session.userId);
  }

  static net::ApiClientOptions optionsFor(const DevServerProcess& server) {
    net::ApiClientOptions options;
    options.baseUrl = server.apiBase();
    return options;
  }

  long long count(const std::string& sql, const json& values = json::array()) {
    return database.get(sql, values).at("n").get<long long>();
  }

  TempDir dir;
  boost::asio::io_context io;
  runtime::SystemClock clock;
  runtime::SteadyTimers timers;
  runtime::CommandTable table;
  // Sees every "core://state" payload {target, state} the stores send.
  std::function<void(const json&)> onState;
  runtime::StateNotifier notifier{io.get_executor(), table,
                                  [this](const std::string&, const json& payload) {
                                    if (onState) onState(payload);
                                  }};
  net::NetworkStore network{notifier, true};
  net::ApiClient api;
  store::Database database;
};

}  // namespace kestrel::testing
