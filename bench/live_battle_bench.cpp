// The dev server under a live battle: 100 players, each on their own
// connection over loopback, join within one second of the start, fetch their
// questions and submit. Every submission must be accepted exactly once (a
// second one is answered but never counted). The p95 reply time is reported
// as a ratio to a static file of the same server, fetched on the same schedule
// in the same run, so the figure says what the battle routes cost over
// serving bytes, whatever this machine's speed.
//
//   kestrel-bench-live-battle [ROUNDS]
#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/crypto.h"
#include "dev_server.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Steady = std::chrono::steady_clock;

constexpr int kPlayers = 100;
constexpr int kQuestions = 40;
constexpr int kSpreadMs = 1000;
// Bounds every request, so a stuck server fails the run instead of hanging it.
constexpr int kTimeoutSeconds = 10;
constexpr int64_t kLeadMs = 1500;

httplib::Client client(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_connection_timeout(kTimeoutSeconds, 0);
  c.set_read_timeout(kTimeoutSeconds, 0);
  c.set_write_timeout(kTimeoutSeconds, 0);
  return c;
}

std::string signIn(int port, int n) {
  auto c = client(port);
  std::string verifier = devserver::randomToken(48), state = devserver::randomToken(16);
  auto start = c.Get("/auth/desktop/start?state=" + state +
                     "&challenge=" + devserver::pkceChallenge(verifier) + "&email=player" +
                     std::to_string(n) + "%40example.test&name=Player%20" + std::to_string(n));
  if (!start || start->status != 302) throw std::runtime_error("sign-in start failed");
  std::string loc = start->get_header_value("Location");
  std::string code = loc.substr(loc.find("code=") + 5);
  code = code.substr(0, code.find('&'));
  auto ex = c.Post("/api/auth/desktop/exchange",
                   json{{"code", code}, {"verifier", verifier}}.dump(), "application/json");
  if (!ex || ex->status != 200) throw std::runtime_error("sign-in exchange failed");
  return json::parse(ex->body)["token"];
}

// One timed request on a fresh connection, as a player's device would make it.
json timed(int port, const std::string& token, const char* method, const std::string& path,
           std::vector<double>& ms) {
  auto c = client(port);
  httplib::Headers headers = {{"Authorization", "Bearer " + token}};
  auto t0 = Steady::now();
  auto res = std::string(method) == "GET" ? c.Get(path, headers)
                                          : c.Post(path, headers, "{}", "application/json");
  ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
  if (!res) throw std::runtime_error(std::string(method) + " " + path + ": no reply");
  if (res->status != 200)
    throw std::runtime_error(std::string(method) + " " + path + " answered " +
                             std::to_string(res->status) + ": " + res->body);
  const bool is_json = res->get_header_value("Content-Type").rfind("application/json", 0) == 0;
  return is_json ? json::parse(res->body) : json::object();
}

json timedSubmit(int port, const std::string& token, const std::string& path, const json& body,
                 std::vector<double>& ms) {
  auto c = client(port);
  httplib::Headers headers = {{"Authorization", "Bearer " + token}};
  auto t0 = Steady::now();
  auto res = c.Post(path, headers, body.dump(), "application/json");
  ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
  if (!res || res->status != 200)
    throw std::runtime_error("submit failed: " + (res ? res->body : std::string("no reply")));
  return json::parse(res->body);
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Runs `work(i)` for every player on a thread of its own, player i starting at
// `t0` plus its offset; the first failure is kept and thrown after all are done.
void everyone(Steady::time_point t0, const std::vector<int>& offsets,
              const std::function<void(int)>& work) {
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::string failure;
  for (int i = 0; i < kPlayers; ++i)
    threads.emplace_back([&, i] {
      std::this_thread::sleep_until(t0 + std::chrono::milliseconds(offsets[size_t(i)]));
      try {
        work(i);
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex);
        if (failure.empty()) failure = e.what();
      }
    });
  for (auto& t : threads) t.join();
  if (!failure.empty()) throw std::runtime_error(failure);
}

enum Route { kJoin, kStart, kSubmit, kRoutes };
constexpr const char* kRouteNames[kRoutes] = {"join", "start", "submit"};

struct Round {
  std::vector<double> routes[kRoutes], statics;
};

Round playOnce(devserver::DevServer& server, int port, const std::vector<std::string>& tokens,
               std::mt19937& rng) {
  const int64_t starts = server.context().clock.nowMs() + kLeadMs;
  auto creator = client(port);
  auto made = creator.Post("/api/battles", {{"Authorization", "Bearer " + tokens[0]}},
                           json{{"mode", "live"},
                                {"subjects", {"mathematics"}},
                                {"topics", json::array()},
                                {"question_count", kQuestions},
                                {"minutes", 5},
                                {"starts_at", devserver::isoUtc(starts)}}
                               .dump(),
                           "application/json");
  if (!made || made->status != 200)
    throw std::runtime_error("could not create the battle: " + (made ? made->body : ""));
  const std::string code = json::parse(made->body)["battle"]["code"];
  const std::string base = "/api/battles/" + code;

  std::vector<int> offsets(kPlayers);
  std::uniform_int_distribution<int> spread(0, kSpreadMs - 1);
  for (int& o : offsets) o = spread(rng);
  std::vector<std::array<std::vector<double>, kRoutes>> times(kPlayers);
  std::atomic<int> accepted{0}, counted_twice{0};
  const auto at_start =
      Steady::now() + std::chrono::milliseconds(starts - server.context().clock.nowMs() + 20);
  everyone(at_start, offsets, [&](int i) {
    const std::string& token = tokens[size_t(i)];
    auto& ms = times[size_t(i)];
    timed(port, token, "POST", base + "/join", ms[kJoin]);
    json play = timed(port, token, "POST", base + "/start", ms[kStart]);
    if (play["questions"].size() != size_t(kQuestions))
      throw std::runtime_error("a player got " + std::to_string(play["questions"].size()) +
                               " questions");
    json answers = json::object();
    for (const auto& q : play["questions"]) answers[q["id"].get<std::string>()] = i % 4;
    json body = {{"answers", answers}};
    if (timedSubmit(port, token, base + "/submit", body, ms[kSubmit]).value("accepted", false))
      ++accepted;
    // The same answers again, as a retry after a lost reply would send them.
    std::vector<double> untimed;
    if (timedSubmit(port, token, base + "/submit", body, untimed).value("accepted", false))
      ++counted_twice;
  });
  std::vector<double> untimed;
  json after = timed(port, tokens[0], "GET", base, untimed);
  int scored = 0;
  for (const auto& p : after["battle"]["players"])
    if (!p["points"].is_null()) ++scored;
  if (accepted != kPlayers || counted_twice != 0 || scored != kPlayers)
    throw std::runtime_error("submissions: " + std::to_string(accepted.load()) + " accepted, " +
                             std::to_string(counted_twice.load()) + " counted twice, " +
                             std::to_string(scored) + " scored of " + std::to_string(kPlayers));

  // The same players on the same schedule, fetching a static file as many times.
  std::vector<std::vector<double>> statics(kPlayers);
  everyone(Steady::now(), offsets, [&](int i) {
    for (int k = 0; k < 3; ++k)
      timed(port, tokens[size_t(i)], "GET", "/images/reply.svg", statics[size_t(i)]);
  });
  Round r;
  for (auto& t : times)
    for (int k = 0; k < kRoutes; ++k)
      r.routes[k].insert(r.routes[k].end(), t[k].begin(), t[k].end());
  for (auto& t : statics) r.statics.insert(r.statics.end(), t.begin(), t.end());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path dir =
      fs::temp_directory_path() / ("kestrel-bench-live-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "content" / "images");
  int status = 0;
  try {
    devserver::Config config;
    config.port = 0;
    config.contentDir = dir / "content";
    config.dataDir = dir / "db";
    config.autoApprove = true;
    config.synthetic = 14 * 60;
    devserver::DevServer server(config);
    const int port = server.bind();
    if (port <= 0) throw std::runtime_error("could not bind a free loopback port");
    server.start();

    std::vector<std::string> tokens;
    for (int n = 0; n < kPlayers; ++n) tokens.push_back(signIn(port, n));
    // The static file is as large as a battle record, so both move alike.
    {
      auto c = client(port);
      auto probe = c.Post("/api/battles", {{"Authorization", "Bearer " + tokens[0]}},
                          json{{"mode", "squad"},
                               {"subjects", {"mathematics"}},
                               {"question_count", 10},
                               {"minutes", 5},
                               {"window_hours", 1}}
                              .dump(),
                          "application/json");
      if (!probe || probe->status != 200) throw std::runtime_error("could not create a battle");
      std::ofstream(dir / "content" / "images" / "reply.svg", std::ios::binary) << probe->body;
    }

    std::mt19937 rng(7);
    std::vector<double> battle, statics, routes[kRoutes];
    for (int r = 0; r < rounds; ++r) {
      Round one = playOnce(server, port, tokens, rng);
      for (int k = 0; k < kRoutes; ++k) {
        routes[k].insert(routes[k].end(), one.routes[k].begin(), one.routes[k].end());
        battle.insert(battle.end(), one.routes[k].begin(), one.routes[k].end());
      }
      statics.insert(statics.end(), one.statics.begin(), one.statics.end());
    }
    const double p95 = percentile(battle, 0.95), p95_static = percentile(statics, 0.95);
    std::printf(
        "live battle, %d players joining within %d ms of the start, %d questions, %d rounds\n",
        kPlayers, kSpreadMs, kQuestions, rounds);
    std::printf("  every submission accepted exactly once: %d of %d\n", kPlayers * rounds,
                kPlayers * rounds);
    std::printf("  join/start/submit replies: %zu, p50 %.2f ms, p95 %.2f ms\n", battle.size(),
                percentile(battle, 0.5), p95);
    for (int k = 0; k < kRoutes; ++k)
      std::printf("    %-6s p50 %.2f ms, p95 %.2f ms\n", kRouteNames[k], percentile(routes[k], 0.5),
                  percentile(routes[k], 0.95));
    std::printf("  static file replies:       %zu, p50 %.2f ms, p95 %.2f ms\n", statics.size(),
                percentile(statics, 0.5), p95_static);
    std::printf("  p95 battle reply / p95 static file reply = %.2f\n", p95 / p95_static);
    server.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrel-bench-live-battle: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
