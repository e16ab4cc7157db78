// The battles store against the real dev server: two students on one server,
// each with their own store, playing the same battle.
#include "core/battles/battles_store.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "core/net/iso_time.h"
#include "core/runtime/device_kv.h"
#include "core/runtime/errors.h"
#include "core/testing/bank_rig.h"

namespace kestrel::battles {
namespace {

using namespace std::chrono_literals;
using testing::CoreRig;
using testing::DevServerProcess;
using testing::drive;

constexpr std::int64_t kTenMinutes = 10 * 60 * 1000;

std::int64_t isoMs(const json& text) {
  auto at = net::parseIsoTimestamp(text.get<std::string>());
  EXPECT_TRUE(at.has_value()) << text;
  return at ? std::chrono::duration_cast<std::chrono::milliseconds>(at->time_since_epoch()).count()
            : 0;
}

std::int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

testing::SignedIn student(const DevServerProcess& server, const std::string& email) {
  const json reply = server.signIn(email);
  return {reply.at("token"), reply.at("account").at("user").at("id"), reply.at("account")};
}

// One student's side: the rig (API client, loop) with the store on it.
struct Player {
  Player(const DevServerProcess& server, const testing::SignedIn& session)
      : rig(server, session),
        kv(kvDir.str()),
        store({rig.io.get_executor(), rig.notifier, rig.clock, kv, rig.api}) {
    store.registerOperations(rig.table);
  }

  json call(const std::string& op, json args = json::object()) {
    return drive(rig.io,
                 rig.table.run("core", {{"target", "battles"}, {"op", op}, {"args", args}}));
  }

  // The failure of an operation as the page receives it.
  json failure(const std::string& op, json args = json::object()) {
    try {
      call(op, std::move(args));
    } catch (...) {
      return json::parse(runtime::encodeError(std::current_exception()));
    }
    ADD_FAILURE() << op << " did not fail";
    return nullptr;
  }

  CoreRig rig;
  testing::TempDir kvDir;
  runtime::DeviceKv kv;
  BattlesStore store;
};

class BattlesStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    content = new testing::TempDir();
    testing::writeBankFixture(content->path(), {{"physics", 30}, {"chemistry", 30}},
                              /*withLibrary=*/false);
    server = new DevServerProcess({}, content->str());
    ada = new testing::SignedIn(student(*server, "ada@example.com"));
    bayo = new testing::SignedIn(student(*server, "bayo@example.com"));
  }
  static void TearDownTestSuite() {
    delete ada;
    delete bayo;
    delete server;
    delete content;
  }
  void TearDown() override {
    server->clearFaults();
    server->post("/_dev/clock", {{"shift_ms", -shifted}});
  }

  // Moves the server's clock; undone after the test.
  void shiftServerClock(std::int64_t ms) {
    server->post("/_dev/clock", {{"shift_ms", ms}});
    shifted += ms;
  }

  static json duelOptions() {
    return {{"mode", "duel"},
            {"subjects", {"physics"}},
            {"topics", json::array()},
            {"question_count", 10},
            {"minutes", 5}};
  }

  static testing::TempDir* content;
  static DevServerProcess* server;
  static testing::SignedIn* ada;
  static testing::SignedIn* bayo;
  std::int64_t shifted = 0;
  Player a{*server, *ada};
  Player b{*server, *bayo};
};

testing::TempDir* BattlesStoreTest::content = nullptr;
DevServerProcess* BattlesStoreTest::server = nullptr;
testing::SignedIn* BattlesStoreTest::ada = nullptr;
testing::SignedIn* BattlesStoreTest::bayo = nullptr;

TEST_F(BattlesStoreTest, AFaceOffFromCreationToTheFinalStandings) {
  const json created = a.call("create", {{"options", duelOptions()}});
  const std::string code = created["code"];
  EXPECT_EQ(created["state"], "ready");
  EXPECT_TRUE(created["creator"]["is_me"]);

  // The friend types the code in lower case: it still names the battle.
  std::string typed = code;
  for (auto& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(b.call("load", {{"code", typed}})["state"], "invite");
  EXPECT_EQ(b.call("join", {{"code", code}})["state"], "ready");

  // Both play the same questions, decoded into question records.
  const json playA = a.call("start", {{"code", code}});
  const json playB = b.call("start", {{"code", code}});
  ASSERT_EQ(playA["questions"].size(), 10u);
  EXPECT_EQ(playA["questions"], playB["questions"]);
  EXPECT_TRUE(playA["questions"][0]["body"].is_string());
  EXPECT_TRUE(playA["questions"][0]["options"].is_array());
  EXPECT_EQ(playA["timeLimit"], 300);
  EXPECT_NEAR(playA["deadline"].get<double>(), double(wallMs() + 300000), 5000.0);

  // Ada answers everything with A, Bayo answers nothing.
  json answers = json::object();
  for (const auto& q : playA["questions"]) answers[q["id"].get<std::string>()] = 0;
  EXPECT_EQ(a.call("submit", {{"code", code}, {"answers", answers}})["state"], "waiting");
  EXPECT_EQ(b.failure("review", {{"code", code}})["status"], 409);  // answers wait for the close
  const json closed = b.call("submit", {{"code", code}, {"answers", json::object()}});
  EXPECT_EQ(closed["state"], "closed");

  const json mine = a.call("load", {{"code", code}});
  EXPECT_EQ(mine["me"]["rank"], 1);
  EXPECT_EQ(closed["me"]["rank"], 2);
  EXPECT_EQ(closed["me"]["points"], 0);

  // The review brings the questions with their answers and the student's own picks.
  const json review = a.call("review", {{"code", code}});
  ASSERT_EQ(review["questions"].size(), 10u);
  EXPECT_TRUE(review["questions"][0]["correctIndex"].is_number_integer());
  EXPECT_EQ(review["answers"], answers);
  EXPECT_EQ(b.call("review", {{"code", code}})["answers"], json::object());

  // The list shows the battle to both, with their places.
  const json list = a.call("fetchList");
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0]["code"], code);
  EXPECT_EQ(list[0]["my_rank"], 1);
  EXPECT_EQ(a.store.snapshot()["loaded"], true);

  // A rematch is a new battle with the same settings, made by the one who asks.
  const json again = b.call("rematch", {{"code", code}});
  EXPECT_NE(again["code"], code);
  EXPECT_EQ(again["question_count"], 10);
  EXPECT_TRUE(again["creator"]["is_me"]);
}

TEST_F(BattlesStoreTest, ServerRefusalsAndBadCodesReachThePageAsApiErrors) {
  EXPECT_EQ(a.failure("load", {{"code", "ZZZZZ9"}})["status"], 404);
  // Codes that could never be one are refused before any request: nothing of
  // them reaches a path or a storage key.
  for (const char* code : {"ABC12", "ABC1234", "../abc", "AB/C12", "ABC 12", "ÀBC12"}) {
    const json error = a.failure("load", {{"code", code}});
    EXPECT_EQ(error["status"], 404) << code;
    EXPECT_EQ(error["message"], "No battle with that code.") << code;
    EXPECT_EQ(a.failure("saved", {{"code", code}})["status"], 404) << code;
  }
  const json created = a.call("create", {{"options", duelOptions()}});
  const std::string code = created["code"];
  EXPECT_EQ(a.failure("end", {{"code", code}})["status"], 409);    // a face-off ends by itself
  EXPECT_EQ(b.failure("start", {{"code", code}})["status"], 403);  // not joined
  EXPECT_EQ(b.failure("review", {{"code", code}})["status"], 403);
  json squad = duelOptions();
  squad["mode"] = "squad";
  squad["window_hours"] = 5;
  EXPECT_EQ(a.failure("create", {{"options", squad}})["status"], 400);

  server->fault("/api/battles/" + code, 0, 1, /*drop=*/true);
  const json lost = a.failure("load", {{"code", code}});
  EXPECT_EQ(lost["status"], 0);
  EXPECT_EQ(lost["message"], net::kUnreachableMessage);
}

TEST_F(BattlesStoreTest, TheClockFollowsTheServerWhenTheDeviceIsTenMinutesFast) {
  // The server ten minutes behind this machine is this machine ten minutes fast.
  shiftServerClock(-kTenMinutes);
  const std::int64_t serverNow = wallMs() - kTenMinutes;
  json live = duelOptions();
  live["mode"] = "live";
  // A start 90 seconds ahead on the server's clock, already passed on this machine's.
  const std::int64_t startsAt = (serverNow + 90000) / 1000 * 1000;
  char iso[40];
  const std::time_t seconds = startsAt / 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  live["starts_at"] = iso;
  const json created = a.call("create", {{"options", live}});
  EXPECT_EQ(created["state"], "lobby");
  EXPECT_EQ(isoMs(created["starts_at"]), startsAt);

  const json loaded = b.call("load", {{"code", created["code"]}});
  // Both stores now count to the server's start: 90 seconds, not minus 8.5 minutes.
  for (Player* p : {&a, &b}) {
    EXPECT_NEAR(double(p->store.clockOffset()), double(-kTenMinutes), 3000.0);
    EXPECT_NEAR(double(startsAt - p->store.now()), 90000.0, 3000.0);
    EXPECT_EQ(p->store.snapshot()["clockOffset"], p->store.clockOffset());
  }

  // The play deadline is the server's too, and the clock is corrected from the start reply.
  const json duel = a.call("create", {{"options", duelOptions()}});
  const json play = a.call("start", {{"code", duel["code"]}});
  const std::int64_t left = play["deadline"].get<std::int64_t>() - a.store.now();
  EXPECT_NEAR(double(left), 300000.0, 3000.0);
}

TEST_F(BattlesStoreTest, TheSavedPlayStaysUntilTheServerAcceptedTheAnswers) {
  const json created = a.call("create", {{"options", duelOptions()}});
  const std::string code = created["code"];
  const json play = a.call("start", {{"code", code}});
  const std::string first = play["questions"][0]["id"];
  const json saved = {{"answers", {{first, 2}}}, {"idx", 3}};
  a.call("save", {{"code", code}, {"play", saved}});
  EXPECT_EQ(a.call("saved", {{"code", code}}), saved);
  EXPECT_EQ(*a.kv.read("kestrel.battle." + code), saved.dump());

  // The network drops the submit: the answers are still on this machine.
  server->fault("/api/battles/" + code + "/submit", 0, 1, /*drop=*/true);
  EXPECT_EQ(a.failure("submit", {{"code", code}, {"answers", saved["answers"]}})["status"], 0);
  EXPECT_EQ(a.call("saved", {{"code", code}}), saved);
  // A server error keeps them as well.
  server->fault("/api/battles/" + code + "/submit", 503);
  EXPECT_EQ(a.failure("submit", {{"code", code}, {"answers", saved["answers"]}})["status"], 503);
  EXPECT_EQ(a.call("saved", {{"code", code}}), saved);

  // The next visit sends them; the server accepted, so they go.
  const json done = a.call("submit", {{"code", code}, {"answers", saved["answers"]}});
  EXPECT_EQ(done["state"], "waiting");
  EXPECT_EQ(done["me"]["correct"].is_number_integer(), true);
  EXPECT_TRUE(a.call("saved", {{"code", code}}).is_null());
  EXPECT_FALSE(a.kv.read("kestrel.battle." + code).has_value());

  // What cannot be read back as a play reads as none.
  a.kv.write("kestrel.battle." + code, "{not json");
  EXPECT_TRUE(a.call("saved", {{"code", code}}).is_null());
  a.call("save", {{"code", code}, {"play", saved}});
  a.store.clearSaved(code);
  EXPECT_TRUE(a.call("saved", {{"code", code}}).is_null());
}

TEST_F(BattlesStoreTest, TopicsAreAskedOncePerSubjectAndFailuresRememberedUntilReset) {
  const json topics = a.call("topics", {{"subject", "physics"}});
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(topics[0]["topic"], "topic-1");
  EXPECT_EQ(topics[0]["count"], 10);

  // A fault waiting for the next topics request is not met by a second ask:
  // the first answer is shared.
  server->fault("/api/battles/topics", 500);
  EXPECT_EQ(a.call("topics", {{"subject", "physics"}}), topics);
  EXPECT_EQ(a.failure("topics", {{"subject", "chemistry"}})["status"], 500);
  // The failure is remembered: no second request for chemistry until reset.
  server->fault("/api/battles/topics", 502);
  EXPECT_EQ(a.failure("topics", {{"subject", "chemistry"}})["status"], 500);
  server->clearFaults();

  // Two asks at once for a new subject share one request: only one meets the
  // one fault, yet both hear of it.
  server->fault("/api/battles/topics", 500, 1, false, 300);
  auto first = boost::asio::co_spawn(a.rig.io, a.store.topics("biology"), boost::asio::use_future);
  auto second = boost::asio::co_spawn(a.rig.io, a.store.topics("biology"), boost::asio::use_future);
  while (first.wait_for(0s) != std::future_status::ready ||
         second.wait_for(0s) != std::future_status::ready) {
    a.rig.io.restart();
    a.rig.io.run_one_for(50ms);
  }
  for (auto* result : {&first, &second}) {
    try {
      result->get();
      ADD_FAILURE() << "a second request was sent";
    } catch (const runtime::ApiError& error) {
      EXPECT_EQ(error.status(), 500);
    }
  }

  // Sign-out forgets everything, the failure and the plays kept on the device
  // included; other device markers stay.
  a.call("fetchList");
  EXPECT_EQ(a.store.snapshot()["loaded"], true);
  a.call("save", {{"code", "AB12CD"}, {"play", {{"answers", {1}}}}});
  a.kv.write("kestrel.battlesSeen", "1");
  a.rig.table.resetStores();
  EXPECT_EQ(a.store.snapshot()["loaded"], false);
  EXPECT_EQ(a.store.snapshot()["list"], json::array());
  EXPECT_TRUE(a.call("saved", {{"code", "AB12CD"}}).is_null());
  EXPECT_EQ(a.kv.read("kestrel.battlesSeen"), "1");
  EXPECT_EQ(a.call("topics", {{"subject", "chemistry"}}).size(), 2u);
}

TEST_F(BattlesStoreTest, AListArrivingAfterSignOutIsDropped) {
  a.call("create", {{"options", duelOptions()}});
  server->fault("/api/battles", 0, 1, false, 300);
  auto pending = boost::asio::co_spawn(a.rig.io, a.store.fetchList(), boost::asio::use_future);
  a.rig.io.restart();
  a.rig.io.run_for(50ms);
  a.store.reset();
  while (pending.wait_for(0s) != std::future_status::ready) {
    a.rig.io.restart();
    a.rig.io.run_one_for(50ms);
  }
  EXPECT_THROW(pending.get(), runtime::Superseded);
  EXPECT_EQ(a.store.snapshot()["loaded"], false);
  EXPECT_EQ(a.store.snapshot()["list"], json::array());
}

}  // namespace
}  // namespace kestrel::battles
