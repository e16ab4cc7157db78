#include "core/progress/progress_store.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "core/progress/study_date.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/state_notifier.h"
#include "core/runtime/timers.h"
#include "core/store/database.h"
#include "core/testing/manual_timers.h"
#include "core/testing/store_harness.h"
#include "core/testing/test_support.h"

namespace kestrel::progress {
namespace {

using namespace std::chrono_literals;

// 2026-12-15 10:00 UTC, an hour ahead in local time (Lagos): today is 2026-12-15.
const runtime::Clock::TimePoint kNow =
    std::chrono::sys_days{std::chrono::year{2026} / std::chrono::December / 15} + 10h;
const std::string kToday = "2026-12-15";

std::string day(int offset) {
  return addDays(kToday, offset);
}

class ProgressStoreTest : public ::testing::Test, protected testing::StoreHarness {
 protected:
  ProgressStoreTest() : StoreHarness(kNow, 1h) {
    db.open("student-1");
    store.registerOperations(table);
  }

  void session(const std::string& id, const std::string& date, int correct, int total, int xp,
               int synced = 0, const std::string& status = "submitted") {
    db.run(
        "INSERT INTO sessions (id, type, subjects, status, question_ids, started_at, submitted_at,"
        " study_date, correct, total, xp, synced) VALUES (?, 'practice', '[]', ?, '[]', ?, ?, ?, "
        "?, ?, ?, ?)",
        {id, status, date + "T08:00:00.000Z", date + "T09:00:00.000Z",
         status == "submitted" ? json(date) : json(nullptr), correct, total, xp, synced});
  }

  void drill(const std::string& date, const std::string& status, int xp, int synced = 0) {
    db.run("INSERT INTO word_drills (date, status, xp, study_date, synced) VALUES (?, ?, ?, ?, ?)",
           {date, status, xp, status == "done" ? json(date) : json(nullptr), synced});
  }

  void answers(const std::string& subject, json topic, int correct, int total,
               const std::string& date = kToday) {
    std::vector<store::SetEntry> rows;
    for (int i = 0; i < total; ++i) {
      rows.push_back(
          {"INSERT INTO attempts (question_id, subject, topic, correct, session_id,"
           " study_date, created_at) VALUES (?, ?, ?, ?, 's', ?, ?)",
           {"q" + std::to_string(i), subject, topic, i < correct ? 1 : 0, date,
            date + "T09:00:00.000Z"}});
    }
    db.runSet(rows);
  }

  json call(const std::string& op, json args = json::object()) {
    return StoreHarness::call("progress", op, std::move(args));
  }

  json state() {
    store.refresh();
    return store.snapshot();
  }

  static std::vector<std::string> topicKeys(const json& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t["topic"].get<std::string>());
    return out;
  }

  json serverProgress;
  ProgressStore store{{db, notifier, clock, [this] { return serverProgress; }}};
};

TEST_F(ProgressStoreTest, TheSnapshotCarriesTheStudyCalendarOfNow) {
  using namespace std::chrono;
  // Friday 1 January 2027, 23:30 UTC: already Saturday the 2nd an hour east.
  clock.set(sys_days{year{2027} / 1 / 1} + 23h + 30min);
  clock.setUtcOffset(0s);
  json snap = state();
  EXPECT_EQ(snap["today"], "2027-01-01");
  EXPECT_EQ(snap["thisWeek"], json({"2026-12-27", "2026-12-28", "2026-12-29", "2026-12-30",
                                    "2026-12-31", "2027-01-01", "2027-01-02"}));
  EXPECT_EQ(snap["lastSevenDays"], json({"2026-12-26", "2026-12-27", "2026-12-28", "2026-12-29",
                                         "2026-12-30", "2026-12-31", "2027-01-01"}));
  clock.setUtcOffset(1h);
  snap = state();
  EXPECT_EQ(snap["today"], "2027-01-02");
  EXPECT_EQ(snap["thisWeek"].back(), "2027-01-02");
  EXPECT_EQ(snap["lastSevenDays"].front(), "2026-12-27");
}

TEST_F(ProgressStoreTest, StreakTakesTheServersOnlyWhileItsLastDayIsRecent) {
  struct Case {
    json server;
    std::vector<std::string> local;
    int streak;
  };
  const Case cases[] = {
      {{{"streak", 10}, {"last_study_date", day(-1)}}, {}, 10},
      {{{"streak", 10}, {"last_study_date", kToday}}, {}, 10},
      {{{"streak", 10}, {"last_study_date", day(-3)}}, {}, 0},
      {{{"streak", 10}}, {}, 0},
      {nullptr, {kToday, day(-1), day(-3)}, 2},
      {nullptr, {day(-1), day(-2)}, 2},
      {nullptr, {day(-2)}, 0},
      {{{"streak", 2}, {"last_study_date", kToday}}, {kToday, day(-1), day(-2)}, 3},
      {{{"streak", 9}, {"last_study_date", day(-1)}}, {kToday}, 9},
      {{{"streak", "lots"}, {"last_study_date", kToday}}, {}, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    db.run("DELETE FROM sessions");
    for (const auto& date : c.local) session("s" + std::to_string(n++), date, 1, 1, 10);
    serverProgress = c.server;
    EXPECT_EQ(state()["streak"], c.streak) << c.server.dump();
  }
}

TEST_F(ProgressStoreTest, XpAddsWorkTheServerHasNotAcceptedYet) {
  session("unsent", day(-1), 5, 10, 30, 0);
  session("accepted", day(-2), 5, 10, 50, 1);
  session("refused", day(-3), 5, 10, 70, -1);
  session("active", day(0), 0, 0, 90, 0, "active");
  drill(day(-1), "done", 20, 0);
  drill(day(-2), "done", 10, 1);
  drill(kToday, "learned", 5, 0);
  serverProgress = {{"xp", 100}};
  auto s = state();
  EXPECT_EQ(s["unsentXp"], 50);
  EXPECT_EQ(s["xp"], 150);

  // Delivered: the server's figure now carries the session, the sum stays.
  db.run("UPDATE sessions SET synced = 1 WHERE id = 'unsent'");
  serverProgress = {{"xp", 130}};
  EXPECT_EQ(state()["xp"], 150);
}

TEST_F(ProgressStoreTest, LevelsSpanFiveHundredXp) {
  struct Case {
    json serverXp;
    int unsent;
    int xp, level, toNext;
  };
  const Case cases[] = {
      {1000, 0, 1000, 3, 500}, {499, 0, 499, 1, 1},   {nullptr, 0, 0, 1, 500},
      {400, 150, 550, 2, 450}, {"900", 0, 0, 1, 500},
  };
  for (const auto& c : cases) {
    db.run("DELETE FROM sessions");
    if (c.unsent) session("s", kToday, 1, 1, c.unsent);
    serverProgress = c.serverXp.is_null() ? json::object() : json{{"xp", c.serverXp}};
    auto s = state();
    EXPECT_EQ(s["xp"], c.xp);
    EXPECT_EQ(s["level"], c.level) << c.xp;
    EXPECT_EQ(s["xpToNextLevel"], c.toNext) << c.xp;
  }
}

TEST_F(ProgressStoreTest, WeakAndStrongTopicsNeedFiveAnswersAndKeepAStableOrder) {
  answers("physics", "optics", 0, 4);            // too few answers to judge
  answers("physics", "waves-sound", 2, 5);       // 40 %
  answers("physics", "mechanics", 6, 11);        // 54.5 % rounds to 55: not weak
  answers("biology", "ecology", 1, 5);           // 20 %
  answers("biology", "evolution", 2, 5);         // 40 %, ties with waves-sound, biology first
  answers("chemistry", "gases", 0, 6);           // 0 %
  answers("chemistry", "non-metals", 3, 6);      // 50 %
  answers("economics", "public-finance", 2, 5);  // 40 %
  answers("english", "summary", 5, 5);           // 100 %
  answers("english", "oral-english", 4, 5);      // 80 %
  answers("english", "comprehension", 79, 100);  // 79 %: neither
  answers("government", "judiciary", 9, 10);     // 90 %
  answers("government", "executive", 8, 10);     // 80 %, ties with oral-english
  answers("geography", "nigeria", 17, 20);       // 85 %
  answers("crs", nullptr, 3, 5);                 // no topic: counts for the subject only

  auto s = state();
  EXPECT_EQ(topicKeys(s["weakTopics"]),
            (std::vector<std::string>{"gases", "ecology", "evolution", "public-finance",
                                      "waves-sound", "non-metals"}));
  EXPECT_EQ(s["weakTopics"][1], (json{{"subject", "biology"},
                                      {"topic", "ecology"},
                                      {"attempted", 5},
                                      {"correct", 1},
                                      {"pct", 20},
                                      {"attempts", 5}}));
  EXPECT_EQ(topicKeys(s["strongTopics"]),
            (std::vector<std::string>{"summary", "judiciary", "nigeria", "oral-english"}));

  // One more weak topic pushes the highest of the weak ones out.
  answers("accounting", "ratios", 1, 5);  // 20 %, sorts before biology's ecology
  EXPECT_EQ(topicKeys(state()["weakTopics"]),
            (std::vector<std::string>{"gases", "ratios", "ecology", "evolution", "public-finance",
                                      "waves-sound"}));
}

TEST_F(ProgressStoreTest, TotalsAccuracyAndRecentScores) {
  answers("physics", "optics", 2, 3);
  answers("english", "summary", 1, 8);
  for (int i = 0; i < 16; ++i) {
    session("s" + std::to_string(i), day(i - 20), i, 20, 10, 1);
  }
  serverProgress = {{"sessions_total", 12}, {"badges", {"first-mock"}}, {"shields", 2}};
  auto s = state();
  EXPECT_EQ(s["subjectStats"], (json{{"english", {{"attempted", 8}, {"correct", 1}}},
                                     {"physics", {{"attempted", 3}, {"correct", 2}}}}));
  EXPECT_EQ(s["subjectAccuracy"], (json{{"english", 13}, {"physics", 67}}));
  EXPECT_EQ(s["totalAttempted"], 11);
  EXPECT_EQ(s["totalCorrect"], 3);
  EXPECT_EQ(s["totalSessionsCompleted"], 16);
  EXPECT_EQ(s["badges"], json::array({"first-mock"}));
  EXPECT_EQ(s["streakShields"], 2);
  ASSERT_EQ(s["weeklyScores"].size(), 14u);
  EXPECT_EQ(s["weeklyScores"].front(), (json{{"date", day(-18)},
                                             {"score", 2},
                                             {"total", 20},
                                             {"sessionId", "s2"},
                                             {"type", "practice"}}));
  EXPECT_EQ(s["weeklyScores"].back()["sessionId"], "s15");
  EXPECT_FALSE(s["studiedToday"]);

  serverProgress["sessions_total"] = 40;
  drill(kToday, "done", 10);
  s = state();
  EXPECT_EQ(s["totalSessionsCompleted"], 40);
  EXPECT_TRUE(s["studiedToday"]);
}

TEST_F(ProgressStoreTest, DailyLogCoversTheGivenNumberOfDays) {
  answers("physics", "optics", 2, 3, kToday);
  answers("physics", "optics", 1, 1, day(-3));
  answers("english", "summary", 4, 5, day(-8));
  answers("english", "summary", 1, 2, day(-9));
  answers("english", "summary", 1, 1, day(-21));
  answers("english", "summary", 1, 1, day(-22));
  EXPECT_EQ(call("dailyLog", {{"days", 8}}), (json{{kToday, {{"questions", 3}, {"correct", 2}}},
                                                   {day(-3), {{"questions", 1}, {"correct", 1}}},
                                                   {day(-8), {{"questions", 5}, {"correct", 4}}}}));
  EXPECT_EQ(call("dailyLog", {{"days", 1}}).size(), 1u);
  auto log = call("dailyLog");
  EXPECT_TRUE(log.contains(day(-21)));
  EXPECT_FALSE(log.contains(day(-22)));
  db.close();
  EXPECT_EQ(call("dailyLog"), json::object());
}

TEST_F(ProgressStoreTest, KeepsItsFiguresWhileClosedAndForgetsThemOnReset) {
  answers("physics", "optics", 2, 3);
  session("s1", kToday, 2, 3, 40);
  serverProgress = {{"xp", 60}};
  call("refresh");
  auto filled = store.snapshot();
  EXPECT_EQ(filled["xp"], 100);
  EXPECT_EQ(events.back()["target"], "progress");
  EXPECT_EQ(events.back()["state"], filled);

  db.close();
  call("refresh");
  EXPECT_EQ(store.snapshot(), filled);

  table.resetStores();
  auto empty = store.snapshot();
  EXPECT_EQ(empty["totalAttempted"], 0);
  EXPECT_EQ(empty["topicStats"], json::array());
  EXPECT_EQ(empty["weeklyScores"], json::array());
  EXPECT_EQ(empty["xp"], 60);  // the server's part follows the account store
  EXPECT_EQ(empty["streak"], 0);
}

TEST_F(ProgressStoreTest, TheDaysTurnSendsTheFiguresAgain) {
  session("s1", kToday, 3, 5, 10);
  store.refresh();
  ASSERT_TRUE(store.snapshot()["studiedToday"]);
  boost::asio::co_spawn(io, store.followDayTurns(timers), boost::asio::detached);
  timers.settle();
  events.clear();
  // 10:00 UTC is 11:00 in Lagos: local midnight is 13 hours away.
  timers.advance(13h - 1min);
  EXPECT_TRUE(events.empty());
  timers.advance(1min);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["target"], "progress");
  EXPECT_FALSE(events[0]["state"]["studiedToday"]);
  // And again a day later.
  timers.advance(24h);
  EXPECT_EQ(events.size(), 2u);
}

// A delivery marks the session accepted, then the fresh account arrives: at no
// moment may the session's XP count both as unsent and in the server's figure.
TEST_F(ProgressStoreTest, XpIsRightTheMomentADeliveredAccountArrives) {
  session("s1", kToday, 8, 10, 40);
  serverProgress = {{"xp", 100}};
  store.refresh();
  EXPECT_EQ(store.xp(), 140);
  // What the outbox does on acceptance, then the account store's news.
  db.run("UPDATE sessions SET synced = 1 WHERE id = 's1'");
  serverProgress = {{"xp", 140}};
  store.serverProgressChanged();
  EXPECT_EQ(store.xp(), 140);
  EXPECT_EQ(store.snapshot()["unsentXp"], 0);
}

}  // namespace
}  // namespace kestrel::progress
