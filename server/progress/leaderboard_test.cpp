#include "progress/leaderboard.h"
#include "common/clock.h"
#include "common/http_json.h"
#include "progress/progress.h"
#include "test_support.h"
#include "words/words.h"

namespace devserver::testing {
namespace {

class LeaderboardTest : public ServerFixture {
 protected:
  std::string today() { return studyDateText(studyDayAt(server_->context().clock.nowMs())); }

  std::string student(const std::string& name) {
    return signIn("&name=" + httplib::detail::encode_query_param(name))["token"];
  }

  // A practice session on fixture questions (phy-000i has answer i % 4).
  void deliver(const std::string& token, const std::string& date, int right, int total) {
    static int n = 0;
    json answers = json::array();
    for (int i = 0; i < total; ++i) {
      char q[16];
      std::snprintf(q, sizeof q, "phy-%04d", i);
      answers.push_back({{"q", q}, {"s", i < right ? i % 4 : (i + 1) % 4}});
    }
    json s = {{"id", "lb-" + std::to_string(++n)},
              {"type", "practice"},
              {"subjects", {"physics"}},
              {"started_at", date + "T08:00:00.000Z"},
              {"submitted_at", date + "T08:10:00.000Z"},
              {"study_date", date},
              {"time_used", 600},
              {"answers", answers}};
    json reply = postJson("/api/sync/sessions", token, {{"sessions", {s}}});
    ASSERT_EQ(reply["results"][0]["status"], "accepted") << reply.dump();
  }

  json board(const std::string& token, const std::string& period, int expect = 200) {
    return getJson("/api/progress/leaderboard?period=" + period, token, expect);
  }
};

TEST(LeaderboardRules, PeriodsStartOnMondayAndOnTheFirst) {
  const int64_t wed = *parseStudyDate("2025-03-12"), mon = *parseStudyDate("2025-03-10"),
                sun = *parseStudyDate("2025-03-16");
  EXPECT_EQ(periodStart("week", wed), "2025-03-10");
  EXPECT_EQ(periodStart("week", mon), "2025-03-10");
  EXPECT_EQ(periodStart("week", sun), "2025-03-10");
  EXPECT_EQ(periodStart("month", wed), "2025-03-01");
  EXPECT_EQ(periodStart("week", *parseStudyDate("2025-01-01")), "2024-12-30");
  EXPECT_EQ(periodStart("all", wed), std::nullopt);
  for (const char* bad : {"", "year", "WEEK", "week "})
    EXPECT_THROW(periodStart(bad, wed), HttpError);
}

TEST(LeaderboardRules, OnlyFirstNamesAndAnInitialAreShown) {
  for (auto [full, shown] : std::vector<std::pair<std::string, std::string>>{
           {"Ada Lovelace", "Ada L."},
           {"  Chinua   Albert Achebe ", "Chinua A."},
           {"Ngozi", "Ngozi"},
           {"", "Student"},
           {"Tolu \xE1\xBB\x8Cl\xC3\xA1", "Tolu \xE1\xBB\x8C."}})
    EXPECT_EQ(publicName(full), shown) << full;
}

TEST_F(LeaderboardTest, RanksByXpInThePeriodWithTheStudentsOwnPlace) {
  // Chi joined long ago, so an old session of theirs is a day they could have studied.
  Clock& clock = server_->context().clock;
  const std::string chiSignIn = "&name=Chi%20Eze&email=chi@example.test";
  clock.shift(-41 * 86400000LL);
  signIn(chiSignIn);
  clock.shift(41 * 86400000LL);
  std::string chi = signIn(chiSignIn)["token"];
  std::string ada = student("Ada Obi"), bayo = student("Bayo Ade"), dan = student("Dan");
  const std::string now = today();
  const std::string old = studyDateText(*parseStudyDate(now) - 40);
  deliver(ada, now, 2, 4);    // 54 XP this week
  deliver(bayo, now, 2, 4);   // 54 XP: shares first place
  deliver(chi, now, 0, 2);    // 50 XP
  deliver(chi, old, 12, 12);  // 104 XP, only in all time
  // A word drill earns XP too.
  postJson("/api/words/results", dan,
           {{"id", "lb-w-1"},
            {"drill_date", nullptr},
            {"study_date", now},
            {"completed_at", now + "T10:00:00.000Z"},
            {"correct", 0},
            {"total", 0},
            {"results", json::array()}});

  json week = board(chi, "week");
  ASSERT_EQ(week["leaderboard"].size(), 3u) << week.dump();
  EXPECT_EQ(week["leaderboard"][0],
            json({{"rank", 1}, {"name", "Ada O."}, {"xp", 54}, {"is_me", false}}));
  EXPECT_EQ(week["leaderboard"][1]["rank"], 1);
  EXPECT_EQ(week["leaderboard"][1]["name"], "Bayo A.");
  EXPECT_EQ(week["leaderboard"][2],
            json({{"rank", 3}, {"name", "Chi E."}, {"xp", 50}, {"is_me", true}}));
  EXPECT_EQ(week["my_rank"], 3);

  json all = board(chi, "all");
  EXPECT_EQ(all["leaderboard"][0]["name"], "Chi E.");
  EXPECT_EQ(all["leaderboard"][0]["xp"], 154);
  EXPECT_EQ(all["my_rank"], 1);

  // A review drill earns nothing, so Dan has no place; someone without XP is unranked.
  EXPECT_EQ(board(dan, "month")["my_rank"], nullptr);

  // Past the top rows the student's own row still follows them.
  std::string chiId = getJson("/api/auth/me", chi)["account"]["user"]["id"];
  json cut = server_->context().storage.with([&](SQLite::Database& db) {
    return leaderboard(db, periodStart("week", *parseStudyDate(now)), chiId, 2);
  });
  ASSERT_EQ(cut["leaderboard"].size(), 3u);
  EXPECT_EQ(cut["leaderboard"][2]["is_me"], true);
  EXPECT_EQ(cut["leaderboard"][2]["rank"], 3);
}

TEST_F(LeaderboardTest, WordDrillXpCountsInTheRanking) {
  std::string dan = student("Dan Musa");
  const std::string now = today();
  postJson("/api/words/results", dan,
           {{"id", "lb-w-2"},
            {"drill_date", now},
            {"study_date", now},
            {"completed_at", now + "T10:00:00.000Z"},
            {"correct", 4},
            {"total", 10},
            {"results", json::array()}});
  json week = board(dan, "week");
  ASSERT_EQ(week["leaderboard"].size(), 1u);
  EXPECT_EQ(week["leaderboard"][0]["xp"], 32);
  EXPECT_EQ(week["my_rank"], 1);
}

TEST_F(LeaderboardTest, BadPeriodsAndMissingTokensAreRefused) {
  std::string token = student("Eve Ola");
  for (const char* bad : {"year", "", "week%00"})
    EXPECT_TRUE(board(token, bad, 400)["message"].is_string()) << bad;
  board("", "week", 401);
  std::string user = getJson("/api/auth/me", token)["account"]["user"]["id"];
  postJson("/_dev/revoke", "", {{"user_id", user}});
  board(token, "week", 401);
}

}  // namespace
}  // namespace devserver::testing
