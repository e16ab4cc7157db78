/*
 * Exercises session delivery and question flags over HTTP against a test server whose clock the
 * tests move. The fixture puts the server on 2025-03-01 before anyone signs in, session builds a
 * valid delivery with a chosen number of right answers, and deliver posts it after moving the
 * clock forward when the study day needs it. Tests then compare the verdict in results with the
 * account progress returned in the same reply. The order of deliveries matters within a test,
 * because the clock and the stored sessions carry over from one call to the next.
 */
#include "progress/progress.h"
#include "test_support.h"

namespace devserver::testing {
namespace {

class SessionDeliveryTest : public ServerFixture {
 protected:
  // Students join before the sessions' dates below, and each session arrives
  // on its study day: the server refuses dates outside the account's lifetime.
  void SetUp() override {
    // The base setup comes first because setClock works on server_.
    ServerFixture::SetUp();
    setClock("2025-03-01");
  }

  void setClock(const std::string& date) {
    Clock& clock = server_->context().clock;
    // The clock is moved by a difference, not set to a time: going from noon on 1 March to noon on
    // 10 March shifts it by nine days, 777600000 ms.
    clock.shift(*parseIsoUtc(date + "T12:00:00.000Z") - clock.nowMs());
  }

  // Fixture question phy-000i has answer i % 4.
  static json session(const std::string& id, const std::string& date, int right, int total) {
    // A wrong choice is the right one plus one, modulo 4, so it can never match by accident. With
    // 2 right of 4 the choices are 0, 1, 3, 0 against the answers 0, 1, 2, 3.
    json answers = json::array();
    for (int i = 0; i < total; ++i) {
      char q[16];
      std::snprintf(q, sizeof q, "phy-%04d", i);
      answers.push_back({{"q", q}, {"s", i < right ? i % 4 : (i + 1) % 4}});
    }
    return {{"id", id},
            {"type", "practice"},
            {"subjects", {"physics"}},
            {"started_at", date + "T09:00:00.000Z"},
            {"submitted_at", date + "T09:20:00.000Z"},
            {"study_date", date},
            {"time_used", 1200},
            {"time_limit", nullptr},
            {"answers", answers},
            {"flagged", json::array()}};
  }

  // Posts a batch of one. The clock only ever moves forward here, to noon of the study day
  // (43200000 ms is 12 hours), which is after the 09:20 submission that session writes. An
  // unreadable or missing study date leaves the clock alone, so the server gets to judge it.
  json deliver(const std::string& token, const json& s) {
    if (s.is_object() && s.contains("study_date") && s["study_date"].is_string()) {
      const auto day = parseStudyDate(s["study_date"].get<std::string>());
      if (day && *day * 86400000 + 43200000 > server_->context().clock.nowMs())
        setClock(s["study_date"]);
    }
    return postJson("/api/sync/sessions", token, {{"sessions", {s}}});
  }
};

// These values fit 50 XP plus 2 per right answer: 13 of 20 gives 50 + 26 = 76. A full 10 of 10
// gets 30 more, 70 + 30 = 100, while a full 9 of 9 stays at 68.
TEST(SessionXp, FollowsTheAppsRule) {
  EXPECT_EQ(sessionXp(0, 20), 50);
  EXPECT_EQ(sessionXp(13, 20), 76);
  EXPECT_EQ(sessionXp(10, 10), 100);
  EXPECT_EQ(sessionXp(9, 9), 68);
}

TEST_F(SessionDeliveryTest, AcceptedSessionsBuildProgressAndReplaysCountOnce) {
  std::string token = signIn()["token"];
  json s = session("7d0c8a52-1b1e-4c55-9a43-000000000001", "2025-03-10", 12, 12);
  json first = deliver(token, s);
  ASSERT_EQ(first["results"].size(), 1u);
  EXPECT_EQ(first["results"][0]["status"], "accepted");
  EXPECT_EQ(first["account"]["progress"]["xp"], sessionXp(12, 12));
  EXPECT_EQ(first["account"]["progress"]["sessions_total"], 1);
  EXPECT_EQ(first["account"]["progress"]["last_study_date"], "2025-03-10");

  json replay = deliver(token, s);
  EXPECT_EQ(replay["results"][0]["status"], "accepted");
  EXPECT_EQ(replay["account"]["progress"]["xp"], sessionXp(12, 12));
  EXPECT_EQ(replay["account"]["progress"]["sessions_total"], 1);

  deliver(token, session("7d0c8a52-1b1e-4c55-9a43-000000000002", "2025-03-11", 3, 12));
  json third = deliver(token, session("7d0c8a52-1b1e-4c55-9a43-000000000003", "2025-03-12", 0, 5));
  const json& p = third["account"]["progress"];
  // The replay adds nothing to this sum. The session with 0 of 5 right still brings its XP, and
  // its day still extends the streak to 3.
  EXPECT_EQ(p["xp"], sessionXp(12, 12) + sessionXp(3, 12) + sessionXp(0, 5));
  EXPECT_EQ(p["streak"], 3);
  EXPECT_EQ(p["last_study_date"], "2025-03-12");
  EXPECT_EQ(p["badges"], json({"first-exam", "streak-3"}));

  // A gap ends the run: the streak is the run ending on the last study date.
  json later = deliver(token, session("7d0c8a52-1b1e-4c55-9a43-000000000004", "2025-03-20", 1, 2));
  EXPECT_EQ(later["results"][0]["status"], "accepted");
  EXPECT_EQ(later["account"]["progress"]["streak"], 1);
}

TEST_F(SessionDeliveryTest, ImpossibleSessionsAreRejectedNotCounted) {
  std::string token = signIn()["token"];
  json base = session("a-1", "2025-03-10", 2, 4);
  struct Case {
    const char* why;
    json session;
  };
  // Changes one field of a copy, so base stays valid for the next case and for the last delivery.
  auto with = [&](const char* key, json value) {
    json s = base;
    s[key] = value;
    return s;
  };
  // Repeats the first question, giving five entries with phy-0000 in two of them.
  json dup = base;
  dup["answers"].push_back(base["answers"][0]);
  std::vector<Case> cases = {
      {"unknown type", with("type", "lottery")},
      {"bad date", with("study_date", "2025-13-01")},
      {"submitted before started", with("started_at", "2025-03-10T10:00:00.000Z")},
      {"time over limit", with("time_limit", 60)},
      {"negative time", with("time_used", -5)},
      {"no answers", with("answers", json::array())},
      {"option out of range", with("answers", {{{"q", "phy-0000"}, {"s", 12}}})},
      {"answer as text", with("answers", {{{"q", "phy-0000"}, {"s", "A"}}})},
      {"question answered twice", dup},
      {"bad id", with("id", "../../etc")},
      {"not an object", json("session")},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    json s = cases[i].session;
    // A fresh id per case keeps a-1 unused for the final delivery. The case with the bad id keeps
    // its own, and the type check comes first because a string has no id to read.
    if (s.is_object() && s["id"] == "a-1") s["id"] = "c-" + std::to_string(i);
    json reply = deliver(token, s);
    EXPECT_EQ(reply["results"][0]["status"], "rejected") << cases[i].why;
    EXPECT_TRUE(reply["results"][0]["message"].is_string()) << cases[i].why;
    EXPECT_EQ(reply["account"]["progress"]["sessions_total"], 0) << cases[i].why;
  }
  // The unaltered session is valid, so each refusal above came from its one change.
  EXPECT_EQ(deliver(token, base)["results"][0]["status"], "accepted");
}

TEST_F(SessionDeliveryTest, StudyDatesOutsideTheAccountsLifetimeAreRejected) {
  std::string token = signIn()["token"];  // joined 2025-03-01 at noon UTC
  // With the account from 1 March and the clock on 10 March, the accepted days run from 28
  // February to 11 March, and the cases sit on both sides of each edge.
  setClock("2025-03-10");
  struct Case {
    const char* date;
    bool accepted;
  };
  // A day either side is the student's own time zone.
  const std::vector<Case> cases = {{"2025-02-27", false}, {"2025-02-28", true},
                                   {"2025-03-11", true},  {"2025-03-12", false},
                                   {"2035-01-01", false}, {"1970-01-01", false}};
  int n = 0;
  for (const Case& c : cases) {
    json s = session("window-" + std::to_string(++n), c.date, 1, 1);
    // Fixed times near the server's clock leave the study date as the only thing that can be
    // refused.
    s["started_at"] = "2025-03-10T09:00:00.000Z";
    s["submitted_at"] = "2025-03-10T09:20:00.000Z";
    // Posted directly, since deliver would move the clock to the study day and make the future
    // dates acceptable.
    json reply = postJson("/api/sync/sessions", token, {{"sessions", {s}}});
    EXPECT_EQ(reply["results"][0]["status"], c.accepted ? "accepted" : "rejected") << c.date;
    if (!c.accepted) {
      EXPECT_NE(reply["results"][0]["message"].get<std::string>().find("study date"),
                std::string::npos)
          << c.date;
    }
  }
}

TEST_F(SessionDeliveryTest, ASessionIdBelongsToOneStudent) {
  // The two sign-ins must yield two different students for this test to mean anything.
  std::string a = signIn()["token"], b = signIn()["token"];
  json s = session("shared-id", "2025-03-10", 1, 1);
  EXPECT_EQ(deliver(a, s)["results"][0]["status"], "accepted");
  json other = deliver(b, s);
  EXPECT_EQ(other["results"][0]["status"], "rejected");
  EXPECT_EQ(other["account"]["progress"]["sessions_total"], 0);
}

TEST_F(SessionDeliveryTest, DeliveryBodiesOfTheWrongShapeAre400) {
  std::string token = signIn()["token"];
  // A body of the wrong shape fails as a whole with 400, unlike a bad session inside a good list,
  // which gets a rejected verdict in a 200 reply.
  for (const json& body : {json::object(), json{{"sessions", "x"}}, json{{"sessions", nullptr}}}) {
    json reply = postJson("/api/sync/sessions", token, body, 400);
    EXPECT_TRUE(reply["message"].is_string()) << body;
  }
  json many = {{"sessions", json::array()}};
  // 51 is one more than a delivery may hold, so the request is refused before any of the empty
  // sessions is judged.
  for (int i = 0; i < 51; ++i) many["sessions"].push_back(json::object());
  postJson("/api/sync/sessions", token, many, 400);
  postJson("/api/sync/sessions", "", {{"sessions", json::array()}}, 401);
}

TEST_F(SessionDeliveryTest, ReferralIsCreditedWhenTheInviteeFirstSessionIsAccepted) {
  json referrer = signIn();
  std::string code = referrer["account"]["referral"]["code"];
  json friendOne = signIn("&ref=" + code);
  EXPECT_EQ(getJson("/api/auth/me", referrer["token"])["account"]["referral"]["count"], 0);
  // Signing in with the code left the count at 0. Two accepted sessions then raise it to 1, not 2,
  // so an invitee is credited once.
  deliver(friendOne["token"], session("ref-s1", "2025-03-10", 1, 1));
  deliver(friendOne["token"], session("ref-s2", "2025-03-11", 1, 1));
  EXPECT_EQ(getJson("/api/auth/me", referrer["token"])["account"]["referral"]["count"], 1);
  // Own code and unknown codes credit nobody.
  json self =
      signIn("&email=" + referrer["account"]["user"]["email"].get<std::string>() + "&ref=" + code);
  deliver(self["token"], session("ref-s3", "2025-03-12", 1, 1));
  EXPECT_EQ(getJson("/api/auth/me", referrer["token"])["account"]["referral"]["count"], 1);
}

TEST_F(SessionDeliveryTest, FlagsAreValidated) {
  std::string token = signIn()["token"];
  postJson("/api/questions/phy-0001/flag", token, {{"reason", "typo"}, {"note", nullptr}});
  postJson("/api/questions/phy-0001/flag", token,
           {{"reason", "wrong-answer"}, {"note", "B is right"}});
  postJson("/api/questions/nope/flag", token, {{"reason", "typo"}}, 404);
  postJson("/api/questions/phy-0001/flag", token, {{"reason", "boring"}}, 400);
  postJson("/api/questions/phy-0001/flag", token, {{"reason", "typo"}, {"note", 5}}, 400);
  postJson("/api/questions/phy-0001/flag", "", {{"reason", "typo"}}, 401);
  // The count is part of the string so that one comparison proves both points: the second flag
  // replaced the first, and the refused requests stored nothing.
  std::string reason = server_->context().storage.with([](SQLite::Database& db) {
    return db.execAndGet("SELECT reason || ':' || COUNT(*) FROM flags").getString();
  });
  EXPECT_EQ(reason, "wrong-answer:1");
}

}  // namespace
}  // namespace devserver::testing
