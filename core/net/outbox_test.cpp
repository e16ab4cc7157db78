#include "core/net/outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>
#include <random>
#include <regex>
#include <set>

#include "core/net/uuid.h"
#include "core/runtime/errors.h"
#include "core/testing/account_env.h"
#include "core/testing/devserver_process.h"
#include "core/testing/store_harness.h"
#include "core/testing/test_servers.h"

namespace kestrel::net {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::AccountEnv;
using testing::DevServerProcess;

const json kSetup = {{"subjects", {"english", "mathematics", "physics", "chemistry"}},
                     {"exam_date", "2027-05-10"},
                     {"target_score", 300}};

json flagPayload(const std::string& question) {
  return {{"question_id", question}, {"reason", "typo"}, {"note", nullptr}};
}

// Today's UTC date: the server takes sessions only from days the account has existed.
std::string todayUtc() {
  const auto day = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day ymd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()));
  return text;
}

// A finished practice session the server accepts.
json sessionPayload(const std::string& id) {
  const std::string day = todayUtc();
  return {{"id", id},
          {"type", "practice"},
          {"subjects", {"physics"}},
          {"started_at", day + "T00:00:00.000Z"},
          {"submitted_at", day + "T00:05:00.000Z"},
          {"study_date", day},
          {"time_used", 300},
          {"time_limit", nullptr},
          {"answers", {{{"q", "phy-0001"}, {"s", 1}}}},
          {"flagged", json::array()}};
}

class OutboxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new DevServerProcess(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    server->clearFaults();
    env = std::make_unique<AccountEnv>(server->apiBase());
    const json signedIn = server->signIn("outbox-" + newUuid() + "@example.test");
    userId = signedIn["account"]["user"]["id"];
    env->api.setAuthToken(signedIn["token"]);
    env->database.open(userId);
  }

  Outbox& outbox() { return env->outbox; }
  int drain(Outbox::DrainOptions options = {}) {
    return env->run(outbox().drain(std::move(options)));
  }
  json item(const std::string& id) {
    return env->database.get("SELECT * FROM outbox WHERE id = ?", json::array({id}));
  }
  long long nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               env->clock.now().time_since_epoch())
        .count();
  }
  std::vector<std::string> queuedIds() {
    std::vector<std::string> ids;
    for (const auto& row : env->database.all("SELECT id FROM outbox ORDER BY created_at, rowid"))
      ids.push_back(row["id"]);
    return ids;
  }

  static DevServerProcess* server;
  std::unique_ptr<AccountEnv> env;
  std::string userId;
};

DevServerProcess* OutboxTest::server = nullptr;

TEST(Uuid, IsARandomVersionFourUuidInLowerCase) {
  const std::regex shape("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = newUuid();
    ASSERT_TRUE(std::regex_match(id, shape)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
}

TEST(OutboxBackoff, DoublesFromOneMinuteUntilTheSixHourCap) {
  const std::vector<std::pair<int, long long>> table{
      {1, 60'000},      {2, 120'000},     {3, 240'000},     {8, 7'680'000},      {9, 15'360'000},
      {10, 21'600'000}, {11, 21'600'000}, {64, 21'600'000}, {100000, 21'600'000}};
  for (const auto& [attempts, ms] : table)
    EXPECT_EQ(Outbox::backoff(attempts).count(), ms) << "attempts " << attempts;
}

TEST_F(OutboxTest, ANewItemIsDueAtOnceAndTheReplysAccountReachesTheCaller) {
  const std::string id = outbox().enqueue("setup", kSetup);
  const json row = item(id);
  EXPECT_EQ(row["attempts"], 0);
  EXPECT_EQ(row["next_at"], 0);
  EXPECT_TRUE(row["last_error"].is_null());
  EXPECT_EQ(row["created_at"], isoUtcMillis(env->clock.now()));
  EXPECT_EQ(json::parse(row["payload"].get<std::string>()), kSetup);
  EXPECT_EQ(outbox().counts().pending, 1);

  std::vector<json> accounts;
  Outbox::DrainOptions options;
  options.onAccount = [&](const json& account) { accounts.push_back(account); };
  EXPECT_EQ(drain(options), 1);
  EXPECT_TRUE(queuedIds().empty());
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0]["user"]["id"], userId);
  EXPECT_EQ(accounts[0]["setup"]["exam_date"], "2027-05-10");
}

TEST_F(OutboxTest, RewritingAQueuedIdReplacesItAndMovesItToTheEnd) {
  outbox().enqueue("flag", flagPayload("acc-0001"), "flag:acc-0001");
  env->clock.advance(5ms);
  outbox().enqueue("flag", flagPayload("acc-0002"), "flag:acc-0002");
  env->database.run("UPDATE outbox SET attempts = 7, next_at = 99, last_error = 'x'");
  env->clock.advance(5ms);
  json second = flagPayload("acc-0001");
  second["reason"] = "outdated";
  outbox().enqueue("flag", second, "flag:acc-0001");

  EXPECT_EQ(queuedIds(), (std::vector<std::string>{"flag:acc-0002", "flag:acc-0001"}));
  const json row = item("flag:acc-0001");
  EXPECT_EQ(row["attempts"], 0);
  EXPECT_EQ(row["next_at"], 0);
  EXPECT_TRUE(row["last_error"].is_null());
  EXPECT_EQ(json::parse(row["payload"].get<std::string>())["reason"], "outdated");
  EXPECT_EQ(outbox().counts().failing, 1);
}

TEST_F(OutboxTest, ServerRefusalsAreDroppedAndTransientFailuresBackOff) {
  struct Case {
    int status;
    bool dropped;
  };
  const std::vector<Case> cases{{400, true},  {403, true},  {404, true},  {422, true},
                                {408, false}, {429, false}, {500, false}, {503, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.status));
    env->database.run("DELETE FROM outbox");
    const std::string id = outbox().enqueue("setup", kSetup);
    server->fault("/api/auth/setup", c.status);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(drain(), 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (c.dropped) {
      EXPECT_TRUE(item(id).is_null());
      EXPECT_NE(log.find("[outbox] dropping setup: "), std::string::npos) << log;
    } else {
      const json row = item(id);
      ASSERT_FALSE(row.is_null());
      EXPECT_EQ(row["attempts"], 1);
      EXPECT_EQ(row["next_at"], nowMs() + 60'000);
      EXPECT_FALSE(row["last_error"].get<std::string>().empty());
      EXPECT_EQ(log.find("dropping"), std::string::npos) << log;
    }
  }
}

// A 2xx that is not the server's answer (a captive portal's page, a cut or
// emptied body) must not count as delivered: the setup would be lost.
TEST_F(OutboxTest, ASetupReplyWithoutTheAccountIsTriedAgain) {
  for (const std::string body : {"<html>Sign in to the Wi-Fi</html>", "{}", R"({"account":"x"})"}) {
    SCOPED_TRACE(body);
    env->database.run("DELETE FROM outbox");
    const std::string id = outbox().enqueue("setup", kSetup);
    server->lie("/api/auth/setup", body);
    EXPECT_EQ(drain(), 0);
    const json row = item(id);
    ASSERT_FALSE(row.is_null());
    EXPECT_EQ(row["attempts"], 1);
  }
  // The server's own reply still delivers it.
  env->database.run("UPDATE outbox SET next_at = 0");
  EXPECT_EQ(drain(), 1);
}

TEST_F(OutboxTest, SessionDeliveryMarksTheLocalSession) {
  auto addSession = [&](const std::string& id) {
    env->database.run(
        "INSERT INTO sessions (id, type, subjects, status, question_ids, started_at) "
        "VALUES (?, 'practice', '[\"physics\"]', 'submitted', '[]', '2026-12-10')",
        json::array({id}));
    outbox().enqueue("session", sessionPayload(id), "session:" + id);
  };
  auto synced = [&](const std::string& id) {
    return env->database.get("SELECT synced FROM sessions WHERE id = ?",
                             json::array({id}))["synced"];
  };

  const std::string accepted = newUuid(), refused = newUuid(), rejected = newUuid();
  addSession(accepted);
  EXPECT_EQ(drain(), 1);
  EXPECT_EQ(synced(accepted), 1);

  addSession(refused);
  server->fault("/api/sync/sessions", 404);
  EXPECT_EQ(drain(), 0);
  EXPECT_EQ(synced(refused), -1);
  EXPECT_TRUE(queuedIds().empty());

  // The server's own "rejected" is a delivery: the item goes, the marker says so.
  env->database.run(
      "INSERT INTO sessions (id, type, subjects, status, question_ids, started_at) "
      "VALUES (?, 'practice', '[]', 'submitted', '[]', '2026-12-10')",
      json::array({rejected}));
  json bad = sessionPayload(rejected);
  bad["type"] = "nonsense";
  outbox().enqueue("session", bad, "session:" + rejected);
  EXPECT_EQ(drain(), 1);
  EXPECT_EQ(synced(rejected), -1);
}

TEST_F(OutboxTest, RepliesOfEveryTypeAreReadAsTheServerMeansThem) {
  // Exact replies the stand-in server never gives on its own.
  std::mutex mutex;
  json nextReply;
  testing::LoopbackServer<> fake;
  fake->Post(".*", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    res.set_content(nextReply.dump(), "application/json");
  });
  const int port = fake.start();
  AccountEnv local("http://127.0.0.1:" + std::to_string(port) + "/api");
  local.api.setAuthToken("t");
  local.database.open("fake-user");
  local.database.run(
      "INSERT INTO sessions (id, type, subjects, status, question_ids, started_at) "
      "VALUES ('s1', 'practice', '[]', 'submitted', '[]', 'x')");
  local.database.run("INSERT INTO word_drills (date, status, xp) VALUES ('2026-12-10', 'done', 4)");

  struct Case {
    std::string type;
    json payload;
    json reply;
    bool delivered;
    const char* check;  // SQL giving one value
    json expected;
  };
  const json words = {{"id", "w1"}, {"drill_date", "2026-12-10"}, {"results", json::array()}};
  const std::vector<Case> cases{
      {"session",
       {{"id", "s1"}},
       {{"results", {{{"status", "accepted"}}}}},
       true,
       "SELECT synced AS v FROM sessions WHERE id = 's1'",
       1},
      {"session",
       {{"id", "s1"}},
       {{"results", {{{"status", "rejected"}}}}},
       true,
       "SELECT synced AS v FROM sessions WHERE id = 's1'",
       -1},
      {"session",
       {{"id", "s1"}},
       {{"results", json::array()}},
       false,
       "SELECT last_error AS v FROM outbox",
       "The server's reply did not say whether it recorded the exam"},
      {"session",
       {{"id", "s1"}},
       {{"subjects", nullptr}, {"account", "x"}},
       false,
       "SELECT last_error AS v FROM outbox",
       "The server's reply did not say whether it recorded the exam"},
      {"session",
       {{"id", "s1"}},
       {{"results", {{{"status", "retry"}}}}},
       false,
       "SELECT last_error AS v FROM outbox",
       "Server could not record the exam yet"},
      {"words",
       words,
       {{"status", "accepted"}, {"xp", 9}},
       true,
       "SELECT synced || '/' || xp AS v FROM word_drills",
       "1/9"},
      {"words",
       words,
       {{"status", "rejected"}},
       true,
       "SELECT synced || '/' || xp AS v FROM word_drills",
       "-1/9"},
      {"words",
       words,
       {{"status", "accepted"}},
       true,
       "SELECT synced || '/' || xp AS v FROM word_drills",
       "1/9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " " + c.reply.dump());
    local.database.run("DELETE FROM outbox");
    local.database.run("UPDATE sessions SET synced = 0");
    {
      std::lock_guard lock(mutex);
      nextReply = c.reply;
    }
    local.outbox.enqueue(c.type, c.payload);
    EXPECT_EQ(local.run(local.outbox.drain()), c.delivered ? 1 : 0);
    EXPECT_EQ(local.database.get(c.check)["v"], c.expected);
    if (!c.delivered) {
      const json row = local.database.get("SELECT attempts, next_at FROM outbox");
      EXPECT_EQ(row["attempts"], 1);
      EXPECT_EQ(row["next_at"], std::chrono::duration_cast<std::chrono::milliseconds>(
                                    local.clock.now().time_since_epoch())
                                        .count() +
                                    60'000);
      EXPECT_EQ(local.database.get("SELECT synced FROM sessions")["synced"], 0);
    }
  }
  // A type nobody knows is refused for good, like a 400.
  local.database.run("DELETE FROM outbox");
  ::testing::internal::CaptureStderr();
  local.outbox.enqueue("mystery", json::object());
  EXPECT_EQ(local.run(local.outbox.drain()), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "[outbox] dropping mystery: Unknown outbox item mystery"),
            std::string::npos);
  EXPECT_EQ(local.outbox.counts().pending, 0);
}

TEST_F(OutboxTest, ItemsKeepBeingTriedEverySixHoursAfterTheTenthFailure) {
  const std::string id = outbox().enqueue("setup", kSetup);
  env->database.run("UPDATE outbox SET attempts = 9");
  server->fault("/api/auth/setup", 502);
  EXPECT_EQ(drain(), 0);
  EXPECT_EQ(item(id)["attempts"], 10);
  EXPECT_EQ(item(id)["next_at"], nowMs() + 21'600'000);

  env->clock.advance(21'600'000ms - 1ms);
  EXPECT_EQ(drain(), 0);  // not yet due: no request made
  EXPECT_EQ(item(id)["attempts"], 10);
  env->clock.advance(1ms);
  EXPECT_EQ(drain(), 1);
}

TEST_F(OutboxTest, ARejectedSessionStopsThePassAfterCountingTheAttempt) {
  int signOuts = 0;
  env->api.setUnauthorizedHandler([&]() -> boost::asio::awaitable<void> {
    ++signOuts;
    co_return;
  });
  const std::string first = outbox().enqueue("setup", kSetup);
  env->clock.advance(1ms);
  const std::string second = outbox().enqueue("flag", flagPayload("acc-0001"));
  server->fault("/api/auth/setup", 401);
  EXPECT_EQ(drain(), 0);
  env->runUntil([&] { return signOuts > 0; });
  EXPECT_EQ(item(first)["attempts"], 1);
  EXPECT_EQ(item(first)["next_at"], nowMs() + 60'000);
  EXPECT_EQ(item(second)["attempts"], 0);
  EXPECT_EQ(item(second)["next_at"], 0);
  EXPECT_EQ(signOuts, 1);
}

TEST_F(OutboxTest, ALostConnectionStopsThePassWithoutCountingAnAttempt) {
  const std::string first = outbox().enqueue("flag", flagPayload("acc-0001"));
  env->clock.advance(1ms);
  const std::string second = outbox().enqueue("setup", kSetup);
  env->clock.advance(1ms);
  const std::string third = outbox().enqueue("flag", flagPayload("acc-0002"));
  server->fault("/api/auth/setup", 0, 1, /*drop=*/true);
  EXPECT_EQ(drain(), 1);
  EXPECT_TRUE(item(first).is_null());
  for (const auto& id : {second, third}) {
    EXPECT_EQ(item(id)["attempts"], 0);
    EXPECT_EQ(item(id)["next_at"], 0);
    EXPECT_TRUE(item(id)["last_error"].is_null());
  }
  EXPECT_EQ(drain(), 2);
}

TEST_F(OutboxTest, OnePassSendsTheFiftyOldestDueItems) {
  std::vector<std::string> ids;
  for (int i = 0; i < 60; ++i) {
    ids.push_back(outbox().enqueue("setup", kSetup));
    env->clock.advance(1ms);
  }
  EXPECT_EQ(drain(), 50);
  EXPECT_EQ(queuedIds(), std::vector<std::string>(ids.begin() + 50, ids.end()));
}

TEST_F(OutboxTest, AForcedPassAlsoSendsItemsThatAreNotDue) {
  const std::string id = outbox().enqueue("setup", kSetup);
  env->database.run("UPDATE outbox SET attempts = 3, next_at = ?",
                    json::array({nowMs() + 3'600'000}));
  EXPECT_EQ(drain(), 0);
  EXPECT_FALSE(item(id).is_null());
  Outbox::DrainOptions forced;
  forced.force = true;
  EXPECT_EQ(drain(forced), 1);
  EXPECT_TRUE(item(id).is_null());
}

// Sign-out waits on its last pass: a delivery whose reply never finishes ends
// after a short deadline there, and the item waits for the next sign-in.
TEST(OutboxLastPass, ADeliveryThatNeverFinishesIsLeftQueuedAfterAShortDeadline) {
  testing::StoreHarness h(runtime::Clock::TimePoint{} + std::chrono::seconds(1'797'000'000));
  testing::TricklingServer server;
  ApiClientOptions options;
  options.baseUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/api";
  options.timers = &h.timers;
  ApiClient api(h.io.get_executor(), h.network, h.clock, options);
  Outbox outbox(h.io.get_executor(), h.db, api, h.clock);
  OutboxKind note;
  note.path = [](const json&) { return std::string("/sync/sessions"); };
  note.longCall = true;
  outbox.registerKind("note", std::move(note));
  h.db.open("student");
  const std::string id = outbox.enqueue("note", {{"n", 1}});
  const auto ready = [](std::future<int>& f) {
    return f.wait_for(0s) == std::future_status::ready;
  };
  // Runs the loop until `done` holds (bounded, so a hang fails the test).
  const auto runUntil = [&h](auto done) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      h.io.restart();
      h.io.run_for(5ms);
    }
    return true;
  };

  // An ordinary pass waits out the call's whole status time-out and body time.
  auto ordinary = boost::asio::co_spawn(h.io, outbox.drain(), boost::asio::use_future);
  ASSERT_TRUE(runUntil([&] { return server.requests() == 1; }));
  h.timers.advance(10s);
  EXPECT_FALSE(ready(ordinary));
  h.timers.advance(50s);
  ASSERT_TRUE(runUntil([&] { return ready(ordinary); }));
  EXPECT_EQ(ordinary.get(), 0);

  Outbox::DrainOptions last;
  last.force = true;
  auto signingOut = boost::asio::co_spawn(h.io, outbox.drain(last), boost::asio::use_future);
  ASSERT_TRUE(runUntil([&] { return server.requests() == 2; }));
  h.timers.advance(10s);
  ASSERT_TRUE(runUntil([&] { return ready(signingOut); })) << "sign-out still waits";
  EXPECT_EQ(signingOut.get(), 0);
  const json row = h.db.get("SELECT attempts FROM outbox WHERE id = ?", json::array({id}));
  ASSERT_TRUE(row.is_object());
  EXPECT_EQ(row["attempts"], 0);
}

TEST_F(OutboxTest, ADrainWhileAPassRunsJoinsItAndGetsItsResult) {
  outbox().enqueue("setup", kSetup);
  env->clock.advance(1ms);
  const std::string later = outbox().enqueue("flag", flagPayload("acc-0003"));
  env->database.run("UPDATE outbox SET next_at = ? WHERE id = ?",
                    json::array({nowMs() + 3'600'000, later}));
  server->fault("/api/auth/setup", 0, 1, false, /*delayMs=*/300);

  auto first = env->spawn(outbox().drain());
  Outbox::DrainOptions forced;
  forced.force = true;
  auto joined = env->spawn(outbox().drain(forced));
  env->runUntil([&] { return AccountEnv::ready(first) && AccountEnv::ready(joined); });
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(joined.get(), 1);
  EXPECT_FALSE(item(later).is_null());  // the joiner's own `force` was not applied
}

TEST_F(OutboxTest, ADatabaseClosedDuringAPassIsNotWrittenTo) {
  const std::string id = outbox().enqueue("setup", kSetup);
  server->fault("/api/auth/setup", 500, 1, false, /*delayMs=*/200);
  auto pass = env->spawn(outbox().drain());
  env->database.close();
  env->runUntil([&] { return AccountEnv::ready(pass); });
  EXPECT_EQ(pass.get(), 0);
  env->database.open(userId);
  EXPECT_EQ(item(id)["attempts"], 0);
}

// A server that fails at random: cuts the connection before answering, or
// answers 503; it records every request it saw and every item it accepted.
TEST_F(OutboxTest, RandomFaultsLoseNothingAndEachPassKeepsWriteOrder) {
  std::mutex mutex;
  std::mt19937 rng(20261215);
  std::atomic<int> passNo{0};
  std::vector<std::pair<int, std::string>> requests;  // (pass, question)
  std::vector<std::string> accepted;
  testing::RawServer fake([&](int fd) {
    std::string head = testing::RawServer::readHead(fd);
    const auto lengthAt = head.find("Content-Length: ");
    std::size_t length = lengthAt == std::string::npos ? 0 : std::stoul(head.substr(lengthAt + 16));
    std::string body(length, '\0');
    std::size_t got = 0;
    while (got < length) {
      const ssize_t n = ::read(fd, body.data() + got, length - got);
      if (n <= 0) return;
      got += static_cast<std::size_t>(n);
    }
    const auto start = head.find("/questions/") + 11;
    const std::string question = head.substr(start, head.find("/flag") - start);
    int roll;
    {
      std::lock_guard lock(mutex);
      requests.emplace_back(passNo.load(), question);
      roll = static_cast<int>(rng() % 10);
    }
    if (roll < 2) return;  // connection lost
    if (roll < 4) {
      testing::RawServer::send(fd,
                               "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                               "Connection: close\r\n\r\n");
      return;
    }
    {
      std::lock_guard lock(mutex);
      accepted.push_back(question);
    }
    testing::RawServer::send(fd,
                             "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                             "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
  });
  AccountEnv local("http://127.0.0.1:" + std::to_string(fake.port()) + "/api");
  local.api.setAuthToken("t");
  local.database.open("random-user");

  std::vector<std::string> written;
  for (int i = 0; i < 30; ++i) {
    char question[16];
    std::snprintf(question, sizeof question, "q%02d", i);
    written.push_back(question);
    local.outbox.enqueue("flag", flagPayload(question), std::string("flag:") + question);
    local.clock.advance(1ms);
  }
  for (int pass = 1; pass <= 200 && local.outbox.counts().pending > 0; ++pass) {
    passNo = pass;
    local.run(local.outbox.drain());
    local.clock.advance(21'600'000ms);
  }

  EXPECT_EQ(local.outbox.counts().pending, 0);
  std::lock_guard lock(mutex);
  std::vector<std::string> sortedAccepted = accepted;
  std::sort(sortedAccepted.begin(), sortedAccepted.end());
  EXPECT_EQ(sortedAccepted, written);  // each exactly once
  for (std::size_t i = 1; i < requests.size(); ++i) {
    if (requests[i].first == requests[i - 1].first) {
      EXPECT_LT(requests[i - 1].second, requests[i].second) << "pass " << requests[i].first;
    }
  }
}

}  // namespace
}  // namespace kestrel::net
