#include <set>

#include "battles/rules.h"
#include "battles/store.h"
#include "test_support.h"

namespace devserver::testing {
namespace {

using namespace battles;

// --- rules, without a server ---------------------------------------------------

Player submitted(const std::string& id, int correct, int64_t usedMs, int64_t joined = 0) {
  Player p;
  p.userId = id;
  p.joinedAt = joined;
  p.startedAt = 1000;
  p.deadline = 1000 + 5 * kMinuteMs;
  p.submittedAt = 1000 + usedMs;
  p.correct = correct;
  p.timeUsedMs = usedMs;
  return p;
}

Player joined(const std::string& id, int64_t at = 0) {
  Player p;
  p.userId = id;
  p.joinedAt = at;
  return p;
}

TEST(BattleStandings, PointsFirstTimeBreaksTiesExactTiesSharePlaces) {
  struct Case {
    const char* why;
    std::vector<Player> players;
    bool closed;
    std::vector<std::string> order;  // user ids in display order
    std::vector<std::optional<int>> ranks;
    std::vector<std::optional<int>> points;
  };
  std::vector<Case> cases = {
      {"more correct wins even when slower",
       {submitted("fast", 3, 10000), submitted("slow", 4, 90000)},
       false,
       {"slow", "fast"},
       {1, 2},
       {400, 300}},
      {"equal points: less time wins",
       {submitted("slow", 4, 90000), submitted("fast", 4, 10000)},
       false,
       {"fast", "slow"},
       {1, 2},
       {400, 400}},
      {"equal points and time share a place",
       {submitted("a", 2, 5000), submitted("b", 2, 5000), submitted("c", 1, 1000)},
       false,
       {"a", "b", "c"},
       {1, 1, 3},
       {200, 200, 100}},
      {"unsubmitted players have no points while open",
       {joined("late", 0), submitted("done", 1, 1000, 5)},
       false,
       {"done", "late"},
       {1, std::nullopt},
       {100, std::nullopt}},
      {"at the close unsubmitted players score zero, below a zero that was submitted",
       {joined("absent", 0), submitted("zero", 0, 60000, 1), submitted("one", 1, 1000, 2)},
       true,
       {"one", "zero", "absent"},
       {1, 2, 3},
       {100, 0, 0}},
  };
  for (const auto& c : cases) {
    auto s = standings(c.players, c.closed);
    ASSERT_EQ(s.size(), c.order.size()) << c.why;
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(c.players[s[i].index].userId, c.order[i]) << c.why;
      EXPECT_EQ(s[i].rank, c.ranks[i]) << c.why << " row " << i;
      EXPECT_EQ(s[i].points, c.points[i]) << c.why << " row " << i;
    }
  }
}

TEST(BattleStates, EachStudentSeesTheStateOfTheirOwnPlay) {
  const int64_t t0 = 1'000'000'000;
  Battle squad;
  squad.mode = "squad";
  squad.minutes = 10;
  squad.createdAt = t0;
  squad.closesAt = t0 + kHourMs;
  Battle live = squad;
  live.mode = "live";
  live.startsAt = t0 + 30 * kMinuteMs;
  live.closesAt = *live.startsAt + kLateEntryMs;

  Player idle = joined("me");
  Player running = joined("me");
  running.startedAt = t0;
  running.deadline = deadlineFor(squad, t0);
  Player done = submitted("me", 3, 1000);

  struct Case {
    const char* why;
    const Battle& battle;
    const Player* me;
    bool closed;
    int64_t now;
    const char* state;
  };
  std::vector<Case> cases = {
      {"not a player", squad, nullptr, false, t0, "invite"},
      {"joined, may start", squad, &idle, false, t0, "ready"},
      {"joined a live battle before its start", live, &idle, false, t0, "lobby"},
      {"live battle at its start", live, &idle, false, *live.startsAt, "ready"},
      {"clock running", squad, &running, false, t0 + kMinuteMs, "playing"},
      {"clock over, within the grace for a late submit", squad, &running, false,
       t0 + 10 * kMinuteMs + 1, "playing"},
      {"clock and grace over", squad, &running, false, t0 + 10 * kMinuteMs + kSubmitGraceMs,
       "waiting"},
      {"submitted", squad, &done, false, t0, "waiting"},
      {"joined but never started before the close of entry", squad, &idle, false, squad.closesAt,
       "waiting"},
      {"closed, for players and others alike", squad, &done, true, t0, "closed"},
      {"closed, not a player", squad, nullptr, true, t0, "closed"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stateFor(c.battle, c.me, c.closed, c.now), c.state) << c.why;
}

TEST(BattleClose, ClosesWhenNoOneCanJoinAndEveryPlayerIsDone) {
  const int64_t t0 = 1'000'000'000;
  Battle duel;
  duel.mode = "duel";
  duel.minutes = 5;
  duel.closesAt = t0 + kDuelOpenMs;
  Battle live = duel;
  live.mode = "live";
  live.startsAt = t0 + kHourMs;
  live.closesAt = *live.startsAt + kLateEntryMs;
  EXPECT_EQ(deadlineFor(live, *live.startsAt + kMinuteMs), *live.startsAt + 5 * kMinuteMs)
      << "a live battle has one clock for everyone";
  EXPECT_EQ(deadlineFor(duel, t0 + 7), t0 + 7 + 5 * kMinuteMs);

  Player a = submitted("a", 1, 1000), b = submitted("b", 2, 1000), c = joined("c");
  EXPECT_FALSE(isClosed(duel, {a}, t0)) << "the opponent may still come";
  EXPECT_TRUE(isClosed(duel, {a, b}, t0)) << "both played";
  EXPECT_FALSE(isClosed(duel, {a, c}, t0)) << "the opponent joined and may still play";
  EXPECT_TRUE(isClosed(duel, {a, c}, duel.closesAt)) << "no one can start any more";
  EXPECT_TRUE(isClosed(duel, {a}, duel.closesAt));
  Battle ended = duel;
  ended.endedAt = t0;
  EXPECT_TRUE(isClosed(ended, {a, c}, t0));
  EXPECT_FALSE(isClosed(live, {a, b}, t0)) << "others may still join";
}

TEST(BattleQuestions, SpreadEvenlyAndTopUpFromSubjectsWithMore) {
  Bank bank;
  auto add = [&](const std::string& subject, int n) {
    for (int i = 0; i < n; ++i)
      bank.addQuestion({subject + "-" + std::to_string(i), subject, "t", std::nullopt, std::nullopt,
                        1, json{{"b", "Q"}, {"o", {"A", "B"}}, {"a", 0}}});
  };
  add("physics", 30);
  add("chemistry", 30);
  add("biology", 3);
  std::mt19937_64 rng(7);
  auto count = [](const json& rows, const std::string& subject) {
    return std::count_if(rows.begin(), rows.end(),
                         [&](const json& r) { return r["subject"] == subject; });
  };
  struct Case {
    std::vector<std::string> subjects;
    int asked;
    std::vector<long> perSubject;
  };
  std::vector<Case> cases = {
      {{"physics", "chemistry"}, 20, {10, 10}},
      {{"physics", "chemistry", "biology"}, 10, {4, 3, 3}},
      {{"biology", "physics"}, 20, {3, 17}},
      {{"biology"}, 10, {3}},
  };
  for (const auto& c : cases) {
    json rows = battles::selectQuestions(bank, c.subjects, {}, c.asked, rng);
    std::set<std::string> ids;
    for (const auto& r : rows) ids.insert(r["id"].get<std::string>());
    EXPECT_EQ(ids.size(), rows.size()) << "a question twice";
    for (size_t i = 0; i < c.subjects.size(); ++i)
      EXPECT_EQ(count(rows, c.subjects[i]), c.perSubject[i]) << c.subjects[i] << " of " << c.asked;
  }
}

// --- the protocol through HTTP -------------------------------------------------

class BattlesTest : public ServerFixture {
 protected:
  static json duel(int count = 10) {
    return {{"mode", "duel"},
            {"subjects", {"physics"}},
            {"topics", json::array()},
            {"question_count", count},
            {"minutes", 5}};
  }

  json create(const std::string& token, const json& options) {
    return postJson("/api/battles", token, options)["battle"];
  }

  json act(const std::string& token, const std::string& code, const std::string& what,
           int expect = 200) {
    return postJson("/api/battles/" + code + "/" + what, token, json::object(), expect);
  }

  json load(const std::string& token, const std::string& code) {
    return getJson("/api/battles/" + code, token)["battle"];
  }

  void shift(int64_t ms) { postJson("/_dev/clock", "", {{"shift_ms", ms}}); }

  // Answers with the first `right` questions correct and the rest wrong
  // (fixture question phy-00NN has answer NN % 4).
  static json answersFor(const json& questions, int right) {
    json answers = json::object();
    int i = 0;
    for (const auto& q : questions) {
      std::string id = q["id"];
      int truth = std::stoi(id.substr(id.size() - 2)) % 4;
      answers[id] = i++ < right ? truth : (truth + 1) % 4;
    }
    return answers;
  }

  json submit(const std::string& token, const std::string& code, const json& answers,
              int expect = 200) {
    return postJson("/api/battles/" + code + "/submit", token, {{"answers", answers}}, expect);
  }

  static const json& meOf(const json& battle) { return battle["me"]; }
};

TEST_F(BattlesTest, FaceOffFromCreateToReview) {
  std::string ada = signIn()["token"], ben = signIn()["token"], cal = signIn()["token"];
  json made = create(ada, duel());
  std::string code = made["code"];
  EXPECT_EQ(code.size(), 6u);
  EXPECT_EQ(made["state"], "ready");
  EXPECT_EQ(made["question_count"], 10);
  EXPECT_TRUE(made["creator"]["is_me"]);
  EXPECT_EQ(made["players"].size(), 1u);
  EXPECT_TRUE(made["share_url"].get<std::string>().ends_with("/b/" + code));
  EXPECT_TRUE(parseIsoUtc(made["now"]));
  EXPECT_EQ(*parseIsoUtc(made["closes_at"]) - *parseIsoUtc(made["now"]), kDuelOpenMs);

  // Codes are read case-insensitively; a stranger sees an invitation.
  std::string lower = code;
  for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  json seen = load(ben, lower);
  EXPECT_EQ(seen["state"], "invite");
  EXPECT_TRUE(seen["me"].is_null());
  EXPECT_FALSE(seen["creator"]["is_me"]);
  EXPECT_EQ(act(ben, code, "join")["battle"]["state"], "ready");
  EXPECT_EQ(act(cal, code, "join", 409)["message"], "This face-off already has two players.");

  json play = act(ada, code, "start");
  ASSERT_EQ(play["questions"].size(), 10u);
  EXPECT_EQ(play["time_limit"], 300);
  EXPECT_EQ(play["deadline"].get<int64_t>() - *parseIsoUtc(play["now"]), 5 * kMinuteMs);
  for (const auto& q : play["questions"]) {
    json c = json::parse(q["c"].get<std::string>());
    EXPECT_FALSE(c.contains("a") || c.contains("e")) << "answers leak before the close";
    EXPECT_TRUE(c.contains("b") && c.contains("o"));
  }
  EXPECT_EQ(load(ada, code)["state"], "playing");
  // Coming back continues the same clock.
  EXPECT_EQ(act(ada, code, "start")["deadline"], play["deadline"]);

  json adaAnswers = answersFor(play["questions"], 7);
  json after = submit(ada, code, adaAnswers);
  EXPECT_TRUE(after["accepted"]);
  EXPECT_EQ(after["battle"]["state"], "waiting");
  EXPECT_EQ(meOf(after["battle"])["points"], 700);
  EXPECT_EQ(meOf(after["battle"])["correct"], 7);
  // A second submission is answered but never counted again.
  json again = submit(ada, code, answersFor(play["questions"], 10));
  EXPECT_FALSE(again["accepted"]);
  EXPECT_EQ(meOf(again["battle"])["points"], 700);
  getJson("/api/battles/" + code + "/review", ada, 409);

  json benPlay = act(ben, code, "start");
  EXPECT_EQ(benPlay["questions"][0]["id"], play["questions"][0]["id"]) << "same question set";
  json closed = submit(ben, code, answersFor(benPlay["questions"], 9))["battle"];
  EXPECT_EQ(closed["state"], "closed");
  EXPECT_EQ(meOf(closed)["rank"], 1);
  EXPECT_EQ(closed["players"][0]["points"], 900);
  EXPECT_TRUE(closed["players"][0]["is_me"]);
  EXPECT_EQ(load(ada, code)["me"]["rank"], 2);

  json review = getJson("/api/battles/" + code + "/review", ada);
  ASSERT_EQ(review["questions"].size(), 10u);
  EXPECT_TRUE(json::parse(review["questions"][0]["c"].get<std::string>()).contains("a"));
  EXPECT_EQ(review["answers"], adaAnswers);
  getJson("/api/battles/" + code + "/review", cal, 403);

  json list = getJson("/api/battles", ada)["battles"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["code"], code);
  EXPECT_EQ(list[0]["state"], "closed");
  EXPECT_EQ(list[0]["my_rank"], 2);
  EXPECT_EQ(list[0]["players"], 2);
  EXPECT_TRUE(getJson("/api/battles", cal)["battles"].empty());
}

TEST_F(BattlesTest, TimeUsedDecidesBetweenEqualPoints) {
  std::string ada = signIn()["token"], ben = signIn()["token"];
  json options = duel();
  options["mode"] = "squad";
  options["window_hours"] = 1;
  std::string code = create(ada, options)["code"];
  act(ben, code, "join");
  json qs = act(ada, code, "start")["questions"];
  act(ben, code, "start");
  shift(30000);
  submit(ben, code, answersFor(qs, 5));
  shift(30000);
  submit(ada, code, answersFor(qs, 5));
  json b = act(ada, code, "end")["battle"];
  ASSERT_EQ(b["state"], "closed");
  EXPECT_EQ(b["players"][0]["is_me"], false);
  EXPECT_EQ(b["players"][0]["rank"], 1);
  EXPECT_EQ(b["players"][1]["rank"], 2);
  EXPECT_EQ(b["players"][0]["points"], b["players"][1]["points"]);
  EXPECT_LT(b["players"][0]["time_used"], b["players"][1]["time_used"]);
}

TEST_F(BattlesTest, SquadWindowClosesEntryAndNonPlayersScoreZero) {
  std::string ada = signIn()["token"], ben = signIn()["token"], cal = signIn()["token"],
              dan = signIn()["token"];
  json options = duel();
  options["mode"] = "squad";
  options["window_hours"] = 1;
  std::string code = create(ada, options)["code"];
  act(ben, code, "join");
  act(dan, code, "join");
  json qs = act(ada, code, "start")["questions"];
  submit(ada, code, answersFor(qs, 2));
  EXPECT_EQ(load(ada, code)["state"], "waiting") << "others may still join and play";

  shift(kHourMs - kMinuteMs);
  act(ben, code, "start");  // just in time: gets the full clock past the close of entry
  shift(kMinuteMs);
  EXPECT_EQ(act(cal, code, "join", 409)["message"], "This battle is closed to new players.");
  act(dan, code, "start", 409);
  EXPECT_EQ(load(dan, code)["state"], "waiting");
  EXPECT_EQ(load(ben, code)["state"], "playing");

  shift(5 * kMinuteMs + kSubmitGraceMs);
  json b = load(dan, code);
  EXPECT_EQ(b["state"], "closed");
  EXPECT_EQ(b["me"]["points"], 0);
  EXPECT_EQ(b["players"][0]["points"], 200);
  EXPECT_EQ(load(ben, code)["me"]["points"], 0) << "started but never submitted";
  EXPECT_EQ(act(cal, code, "join", 409)["message"], "This battle has ended.");
}

TEST_F(BattlesTest, LiveBattleStartsTogetherWithTwoMinutesOfLateEntry) {
  std::string ada = signIn()["token"], ben = signIn()["token"], cal = signIn()["token"];
  int64_t now = server_->context().clock.nowMs();
  json options = duel();
  options["mode"] = "live";
  options["starts_at"] = isoUtc(now + 10 * kMinuteMs);
  json made = create(ada, options);
  std::string code = made["code"];
  EXPECT_EQ(made["state"], "lobby");
  EXPECT_EQ(*parseIsoUtc(made["closes_at"]) - *parseIsoUtc(made["starts_at"]), kLateEntryMs);
  act(ben, code, "join");
  act(ada, code, "start", 409);

  shift(10 * kMinuteMs);
  EXPECT_EQ(load(ada, code)["state"], "ready");
  json play = act(ada, code, "start");
  int64_t starts = *parseIsoUtc(made["starts_at"]);
  EXPECT_EQ(play["deadline"], starts + 5 * kMinuteMs);

  shift(90000);  // a late joiner within the two minutes plays to the same deadline
  act(cal, code, "join");
  EXPECT_EQ(act(cal, code, "start")["deadline"], starts + 5 * kMinuteMs);
  shift(31000);
  EXPECT_EQ(act(signIn()["token"], code, "join", 409)["message"],
            "Late entry for this battle has closed.");
  act(ben, code, "start", 409);
}

TEST_F(BattlesTest, AnswersAfterTheClockAreAnsweredButNotCounted) {
  std::string ada = signIn()["token"], ben = signIn()["token"];
  std::string code = create(ada, duel())["code"];
  act(ben, code, "join");
  json qs = act(ada, code, "start")["questions"];
  shift(5 * kMinuteMs + 30000);  // late, within the grace: counted, time capped at the clock
  json late = submit(ada, code, answersFor(qs, 3));
  EXPECT_TRUE(late["accepted"]);
  EXPECT_EQ(late["battle"]["me"]["time_used"], 300);

  json bqs = act(ben, code, "start")["questions"];
  shift(5 * kMinuteMs + kSubmitGraceMs);
  json refused = submit(ben, code, answersFor(bqs, 10));
  EXPECT_FALSE(refused["accepted"]);
  EXPECT_EQ(refused["battle"]["state"], "closed");
  EXPECT_EQ(refused["battle"]["me"]["points"], 0);
}

TEST_F(BattlesTest, EndAndRematch) {
  std::string ada = signIn()["token"], ben = signIn()["token"];
  json options = duel();
  options["mode"] = "squad";
  options["window_hours"] = 24;
  std::string code = create(ada, options)["code"];
  act(ben, code, "join");
  act(ben, code, "end", 403);
  act(ben, code, "rematch", 409);
  EXPECT_EQ(act(ada, code, "end")["battle"]["state"], "closed");

  json next = act(ben, code, "rematch")["battle"];
  EXPECT_NE(next["code"], code);
  EXPECT_TRUE(next["creator"]["is_me"]);
  EXPECT_EQ(next["mode"], "squad");
  EXPECT_EQ(next["window_hours"], 24);
  json same = act(ada, code, "rematch")["battle"];
  EXPECT_EQ(same["code"], next["code"]) << "both players meet in one rematch";
  EXPECT_EQ(same["players"].size(), 2u);
  act(signIn()["token"], code, "rematch", 403);

  std::string duelCode = create(ada, duel())["code"];
  EXPECT_EQ(act(ada, duelCode, "end", 409)["message"],
            "A face-off ends by itself once both of you have played.");
}

TEST_F(BattlesTest, TopicsCountTheBankAndNarrowTheSet) {
  std::string ada = signIn()["token"];
  json topics = getJson("/api/battles/topics?subject=physics", ada)["topics"];
  EXPECT_EQ(topics,
            json::parse(R"([{"topic":"mechanics","count":6},{"topic":"optics","count":6}])"));
  EXPECT_TRUE(getJson("/api/battles/topics?subject=english", ada)["topics"].empty());
  getJson("/api/battles/topics?subject=alchemy", ada, 400);

  json options = duel();
  options["topics"] = {"optics"};
  std::string code = create(ada, options)["code"];
  json qs = act(ada, code, "start")["questions"];
  EXPECT_EQ(qs.size(), 6u) << "only six optics questions exist";
  for (const auto& q : qs) EXPECT_EQ(q["topic"], "optics");
}

TEST_F(BattlesTest, RequestsAreValidated) {
  std::string ada = signIn()["token"];
  std::string code = create(ada, duel())["code"];
  auto with = [](const char* key, json value) {
    json o = duel();
    o[key] = value;
    return o;
  };
  json squadNoWindow = with("mode", "squad");
  json livePast = with("mode", "live");
  livePast["starts_at"] = isoUtc(server_->context().clock.nowMs() - 1000);
  json liveBad = with("mode", "live");
  liveBad["starts_at"] = "tomorrow at six";
  std::vector<std::pair<const char*, json>> bad = {
      {"unknown mode", with("mode", "brawl")},
      {"mode of the wrong type", with("mode", 3)},
      {"subjects as text", with("subjects", "physics")},
      {"no subjects", with("subjects", json::array())},
      {"five subjects", with("subjects", {"physics", "english", "biology", "crs", "irs"})},
      {"unknown subject", with("subjects", {"alchemy"})},
      {"topics with two subjects",
       [&] {
         json o = with("subjects", {"physics", "chemistry"});
         o["topics"] = {"optics"};
         return o;
       }()},
      {"question count off the menu", with("question_count", 15)},
      {"minutes as text", with("minutes", "10")},
      {"squad without a window", squadNoWindow},
      {"live start in the past", livePast},
      {"live start not a time", liveBad},
  };
  for (const auto& [why, body] : bad) {
    json reply = postJson("/api/battles", ada, body, 400);
    EXPECT_TRUE(reply["message"].is_string()) << why;
  }
  auto raw = client().Post("/api/battles", bearer(ada), "{\"mode\":", "application/json");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 400);

  json qs = act(ada, code, "start")["questions"];
  submit(ada, code, json::array(), 400);
  submit(ada, code, {{"not-in-battle", 1}}, 400);
  submit(ada, code, {{qs[0]["id"].get<std::string>(), "A"}}, 400);
  submit(ada, code, {{qs[0]["id"].get<std::string>(), 12}}, 400);

  std::string ben = signIn()["token"];
  act(ben, code, "start", 403);
  submit(ben, code, json::object(), 403);
  for (const char* path : {"/api/battles/ABC", "/api/battles/ZZZZZZ", "/api/battles/AB-12!"})
    getJson(path, ada, 404);
  act(ada, "ZZZZZZ", "join", 404);
}

TEST_F(BattlesTest, ADailyLimitOnCreating) {
  std::string ada = signIn()["token"];
  for (int i = 0; i < kMaxCreatedPerDay; ++i) create(ada, duel());
  postJson("/api/battles", ada, duel(), 429);
  shift(24 * kHourMs);
  create(ada, duel());
}

TEST_F(BattlesTest, EveryCallNeedsALiveSession) {
  json me = signIn();
  std::string token = me["token"];
  std::string code = create(token, duel())["code"];
  postJson("/_dev/revoke", "", {{"user_id", me["account"]["user"]["id"]}});
  for (const std::string& t : {std::string(), token}) {
    getJson("/api/battles", t, 401);
    getJson("/api/battles/" + code, t, 401);
    getJson("/api/battles/topics?subject=physics", t, 401);
    postJson("/api/battles", t, duel(), 401);
    for (const char* what : {"join", "start", "submit", "end", "rematch"})
      postJson("/api/battles/" + code + "/" + what, t, {{"answers", json::object()}}, 401);
  }
}

}  // namespace
}  // namespace devserver::testing
