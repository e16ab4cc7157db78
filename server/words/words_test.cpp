#include <map>
#include <set>

#include "common/clock.h"
#include "test_support.h"
#include "words/words.h"

namespace devserver::testing {
namespace {

class WordsTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    // Fifteen words: three days' worth, so the days cycle inside the offered week.
    Words& words = server_->context().words;
    for (int i = 0; i < 15; ++i)
      words.addWord({{"id", id(i)},
                     {"word", "word" + std::to_string(i)},
                     {"pos", "noun"},
                     {"meaning", "meaning " + std::to_string(i)}});
    words.addPoolWord("spare", "noun");
  }

  static std::string id(int i) { return "w-" + std::to_string(100 + i); }

  static json result(const std::string& rid, json drillDate, const std::string& studyDate,
                     int correct, int total, json answers) {
    return {{"id", rid},
            {"drill_date", drillDate},
            {"study_date", studyDate},
            {"completed_at", studyDate + "T10:00:00.000Z"},
            {"correct", correct},
            {"total", total},
            {"results", answers}};
  }

  json feed(const std::string& token) { return getJson("/api/words/feed", token); }
};

std::string shiftDate(const std::string& date, int days) {
  return isoUtc((*parseStudyDate(date) + days) * 86400000).substr(0, 10);
}

TEST_F(WordsTest, FeedOffersTodayAndEarlierDaysByTheServerClock) {
  std::string token = signIn()["token"];
  json f = feed(token);
  const std::string today = f["today"];
  ASSERT_TRUE(parseStudyDate(today));
  ASSERT_EQ(f["drills"].size(), size_t(Words::kOfferedDays));
  for (size_t i = 0; i < f["drills"].size(); ++i) {
    EXPECT_EQ(f["drills"][i]["date"], shiftDate(today, -int(i)));
    EXPECT_EQ(f["drills"][i]["words"].size(), 5u);
  }
  EXPECT_NE(f["drills"][0]["words"], f["drills"][1]["words"]);
  EXPECT_EQ(f["completed"], json::array());
  EXPECT_EQ(f["drilled_today"], 0);
  EXPECT_EQ(f["learned_count"], 0);
  EXPECT_EQ(f["pool"], json::parse(R"([{"w":"spare","pos":"noun"}])"));

  // A day later yesterday's words are still offered under the same date.
  postJson("/_dev/clock", "", {{"shift_ms", 86400000}});
  json next = feed(token);
  EXPECT_EQ(next["today"], shiftDate(today, 1));
  EXPECT_EQ(next["drills"][1], f["drills"][0]);
}

TEST_F(WordsTest, ADailyDrillCountsOnceAndFeedsTheAccount) {
  std::string token = signIn()["token"];
  json f = feed(token);
  const std::string today = f["today"];
  json answers = json::array();
  for (const auto& w : f["drills"][0]["words"]) answers.push_back({{"w", w["id"]}, {"c", true}});

  json r = result("3f0c8a52-1b1e-4c55-9a43-000000000001", today, today, 8, 10, answers);
  json first = postJson("/api/words/results", token, r);
  EXPECT_EQ(first["status"], "accepted");
  EXPECT_EQ(first["xp"], 44);
  EXPECT_EQ(first["counted"], true);
  EXPECT_EQ(first["account"]["progress"]["xp"], 44);
  EXPECT_EQ(first["account"]["progress"]["last_study_date"], today);
  EXPECT_EQ(first["account"]["progress"]["sessions_total"], 0);

  // The outbox may deliver the same result again: it is acknowledged, not counted.
  json replay = postJson("/api/words/results", token, r);
  EXPECT_EQ(replay["status"], "accepted");
  EXPECT_EQ(replay["xp"], 44);
  EXPECT_EQ(replay["duplicate"], true);
  EXPECT_EQ(replay["account"]["progress"]["xp"], 44);

  // The same date finished again (another device) and a review drill earn nothing.
  json again =
      postJson("/api/words/results", token,
               result("3f0c8a52-1b1e-4c55-9a43-000000000002", today, today, 10, 10, answers));
  EXPECT_EQ(again["xp"], 0);
  EXPECT_EQ(again["counted"], false);
  json review =
      postJson("/api/words/results", token,
               result("3f0c8a52-1b1e-4c55-9a43-000000000003", nullptr, today, 5, 5, answers));
  EXPECT_EQ(review["status"], "accepted");
  EXPECT_EQ(review["xp"], 0);
  EXPECT_EQ(review["account"]["progress"]["xp"], 44);

  json after = feed(token);
  ASSERT_EQ(after["completed"].size(), 1u);
  EXPECT_EQ(after["completed"][0]["date"], today);
  EXPECT_EQ(after["completed"][0]["study_date"], today);
  EXPECT_EQ(after["completed"][0]["correct"], 8);
  EXPECT_EQ(after["completed"][0]["total"], 10);
  EXPECT_EQ(after["drilled_today"], 1);
  EXPECT_EQ(after["learned_count"], 5);

  // Another student's finished drill raises the count seen by everyone.
  std::string other = signIn()["token"];
  postJson("/api/words/results", other,
           result("3f0c8a52-1b1e-4c55-9a43-000000000004", today, today, 1, 10, answers));
  EXPECT_EQ(feed(token)["drilled_today"], 2);
  EXPECT_EQ(feed(other)["learned_count"], 5);
}

TEST_F(WordsTest, DrillDaysCountTowardTheStreak) {
  std::string token = signIn()["token"];
  const std::string today = feed(token)["today"];
  json last;
  for (int back = 2; back >= 0; --back) {
    std::string date = shiftDate(today, -back);
    last = postJson("/api/words/results", token,
                    result("3f0c8a52-1b1e-4c55-9a43-00000000010" + std::to_string(back), date, date,
                           0, 10, json::array()));
  }
  EXPECT_EQ(last["account"]["progress"]["streak"], 3);
  EXPECT_EQ(last["account"]["progress"]["xp"], 60);
}

TEST_F(WordsTest, AnswersMoveTheWordsBoxesOnTheStudentsSchedule) {
  std::string token = signIn()["token"];
  const std::string day = "2025-03-10";
  // Word 0 right seven times (box 6 is the last), word 1 right then wrong.
  std::vector<std::vector<std::pair<int, bool>>> deliveries = {{{0, true}, {1, true}},
                                                               {{0, true}, {1, false}},
                                                               {{0, true}},
                                                               {{0, true}},
                                                               {{0, true}},
                                                               {{0, true}},
                                                               {{0, true}}};
  for (size_t i = 0; i < deliveries.size(); ++i) {
    json answers = json::array();
    for (auto [w, c] : deliveries[i]) answers.push_back({{"w", id(w)}, {"c", c}});
    postJson("/api/words/results", token,
             result("9a-" + std::to_string(i), nullptr, day, 0, 1, answers));
  }
  json mine = getJson("/api/words/mine", token);
  ASSERT_EQ(mine["progress"].size(), 2u);
  ASSERT_EQ(mine["words"].size(), 2u);
  std::map<std::string, json> by_id;
  for (const auto& p : mine["progress"]) by_id[p["word_id"]] = p;
  EXPECT_EQ(by_id[id(0)]["box"], 6);
  EXPECT_EQ(by_id[id(0)]["due_on"], shiftDate(day, 32));
  EXPECT_EQ(by_id[id(0)]["correct"], 7);
  EXPECT_EQ(by_id[id(1)]["box"], 1);
  EXPECT_EQ(by_id[id(1)]["due_on"], shiftDate(day, 1));
  EXPECT_EQ(by_id[id(1)]["correct"], 1);
  EXPECT_EQ(by_id[id(1)]["wrong"], 1);
  EXPECT_EQ(by_id[id(1)]["learned_on"], day);
  EXPECT_EQ(mine["words"][0]["meaning"].get<std::string>().rfind("meaning ", 0), 0u);
}

TEST_F(WordsTest, MalformedResultsAre400AndImpossibleOnesRejected) {
  std::string token = signIn()["token"];
  const std::string today = feed(token)["today"];
  json good = result("c-1", today, today, 2, 4, {{{"w", id(0)}, {"c", true}}});
  auto with = [&](const char* key, json value) {
    json r = good;
    r[key] = value;
    return r;
  };
  for (const json& bad :
       {with("id", "no spaces allowed"), with("id", 7), with("study_date", "2025-02-30"),
        with("drill_date", 20250301), with("completed_at", "yesterday"), with("correct", "2"),
        with("total", -1), with("results", "w-100"),
        with("results", json::parse(R"([{"w":"w-100","c":1}])")),
        with("results", json::parse(R"([["w-100", true]])"))}) {
    json reply = postJson("/api/words/results", token, bad, 400);
    EXPECT_TRUE(reply["message"].is_string()) << bad.dump();
  }
  auto raw = client().Post("/api/words/results", bearer(token), "{\"id\":", "application/json");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 400);

  for (const json& impossible :
       {with("correct", 5), with("drill_date", shiftDate(today, 3)),
        with("results", json::parse(R"([{"w":"no-such-word","c":true}])"))}) {
    json reply = postJson("/api/words/results", token, impossible);
    EXPECT_EQ(reply["status"], "rejected") << impossible.dump();
    EXPECT_EQ(reply["xp"], 0);
  }
  // Nothing of the refused deliveries was kept: the real one still counts.
  EXPECT_EQ(postJson("/api/words/results", token, good)["counted"], true);

  // Result ids are the student's own.
  json stolen = postJson("/api/words/results", signIn()["token"], good);
  EXPECT_EQ(stolen["status"], "rejected");
}

TEST_F(WordsTest, EveryWordCallNeedsAValidToken) {
  std::string token = signIn()["token"];
  std::string user = getJson("/api/auth/me", token)["account"]["user"]["id"];
  postJson("/_dev/revoke", "", {{"user_id", user}});
  for (const std::string& t : {std::string(), token}) {
    getJson("/api/words/feed", t, 401);
    getJson("/api/words/mine", t, 401);
    postJson("/api/words/results", t, result("x-1", nullptr, "2025-03-10", 0, 0, json::array()),
             401);
  }
}

TEST_F(WordsTest, ThePausedDrillAnswersFeatureDisabled) {
  std::string token = signIn()["token"];
  postJson("/_dev/words", "", {{"enabled", false}});
  for (json reply : {getJson("/api/words/feed", token, 503), getJson("/api/words/mine", token, 503),
                     postJson("/api/words/results", token,
                              result("p-1", nullptr, "2025-03-10", 0, 0, json::array()), 503)}) {
    EXPECT_EQ(reply["reason"], "feature_disabled");
    EXPECT_TRUE(reply["message"].is_string());
  }
  postJson("/_dev/words", "", {{"enabled", "no"}}, 400);
  postJson("/_dev/words", "", {{"enabled", true}});
  feed(token);
}

TEST(WordContent, SampleFileLoadsWithFiveWordsEveryDay) {
  const char* dir = std::getenv("KESTREL_SERVER_DATA");
  if (!dir || !std::filesystem::exists(std::filesystem::path(dir) / "words.json"))
    GTEST_SKIP() << "no sample content";
  Words words;
  std::vector<std::string> warnings;
  words.load(std::filesystem::path(dir) / "words.json", warnings);
  for (const auto& w : warnings) ADD_FAILURE() << w;
  EXPECT_GT(words.pool().size(), 0u);
  std::set<std::string> seen;
  for (int64_t day = 20000; day < 20000 + Words::kOfferedDays; ++day)
    for (const auto& w : words.wordsOf(day)) EXPECT_TRUE(seen.insert(w["id"]).second);
  EXPECT_EQ(seen.size(), size_t(5 * Words::kOfferedDays));
}

}  // namespace
}  // namespace devserver::testing
