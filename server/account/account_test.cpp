/*
 * Drives a test server over HTTP, following a student from sign-in code to token, use, refresh,
 * setup and deletion, and then the browser form that leads to such a code. The AuthTest cases get
 * a token in one step from signIn, or call startCode and exchange separately when the code itself
 * is under test. The SignInFormTest cases look at pages, headers and redirects. Time limits are
 * crossed by shifting the server's clock, and stored rows are read straight from its storage.
 */
#include "test_support.h"

namespace devserver::testing {
namespace {

class AuthTest : public ServerFixture {};

TEST_F(AuthTest, ExchangeGivesTokenAndTheWholeAccount) {
  json reply = signIn("&email=ada@example.test&name=Ada");
  EXPECT_TRUE(reply["is_new"].get<bool>());
  EXPECT_FALSE(reply["token"].get<std::string>().empty());
  EXPECT_TRUE(parseIsoUtc(reply["token_expires_at"].get<std::string>()));
  const json& account = reply["account"];
  EXPECT_EQ(account["user"]["email"], "ada@example.test");
  EXPECT_EQ(account["user"]["name"], "Ada");
  EXPECT_TRUE(parseIsoUtc(account["user"]["created_at"].get<std::string>()));
  EXPECT_TRUE(account["setup"].is_null());
  std::string code = account["referral"]["code"];
  EXPECT_EQ(account["referral"]["link"],
            "http://127.0.0.1:" + std::to_string(port_) + "/join/" + code);
  EXPECT_EQ(account["referral"]["count"], 0);
  for (const char* key : {"xp", "streak", "last_study_date", "badges", "shields", "sessions_total"})
    EXPECT_TRUE(account["progress"].contains(key)) << key;

  // The same e-mail signs in to the same student, no longer new.
  json again = signIn("&email=ada@example.test");
  EXPECT_FALSE(again["is_new"].get<bool>());
  EXPECT_EQ(again["account"]["user"]["id"], account["user"]["id"]);
  EXPECT_NE(again["token"], reply["token"]);
}

// Collects the stored hashes of both tables in one text and searches it. Finding the token's hash
// there also proves that its row was read; without that second check an empty result would pass.
TEST_F(AuthTest, TokensAndCodesAreStoredOnlyAsHashes) {
  json reply = signIn();
  auto stored = server_->context().storage.with([](SQLite::Database& db) {
    std::string all;
    SQLite::Statement q(db, "SELECT hash FROM tokens UNION ALL SELECT hash FROM auth_codes");
    while (q.executeStep()) all += q.getColumn(0).getString() + "\n";
    return all;
  });
  EXPECT_EQ(stored.find(reply["token"].get<std::string>()), std::string::npos);
  EXPECT_NE(stored.find(sha256Hex(reply["token"])), std::string::npos);
}

// Each of the three parts takes a fresh challenge and code, because an exchange deletes the code's
// row whether or not it succeeds.
TEST_F(AuthTest, CodesAreCheckedAgainstTheChallengeSpentOnceAndExpire) {
  auto ch = newChallenge();
  std::string code = startCode(ch);
  // A verifier of acceptable length that does not belong to the challenge, so the refusal comes
  // from the comparison and not from the minimum of 43 characters.
  auto wrong = exchange(code, randomToken(48));
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 400);
  EXPECT_NE(json::parse(wrong->body)["message"].get<std::string>().find("verified"),
            std::string::npos);
  // A refused attempt spends the code: the right verifier cannot use it afterwards.
  auto late = exchange(code, ch.verifier);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->status, 400);

  auto used = newChallenge();
  std::string once = startCode(used);
  ASSERT_EQ(exchange(once, used.verifier)->status, 200);
  auto replay = exchange(once, used.verifier);
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->status, 400);
  EXPECT_NE(json::parse(replay->body)["message"].get<std::string>().find("not valid"),
            std::string::npos);

  auto slow = newChallenge();
  std::string expiring = startCode(slow);
  // One second past the lifetime. The row is still there, which is why the answer says expired and
  // not invalid; starting another code before the exchange would purge it.
  server_->context().clock.shift(kCodeLifetimeMs + 1000);
  auto expired = exchange(expiring, slow.verifier);
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 400);
  EXPECT_NE(json::parse(expired->body)["message"].get<std::string>().find("expired"),
            std::string::npos);
}

// Two codes are left to expire. Starting a third clears them, so the count goes from 2 to 1, not
// to 3, and the code just made still works.
TEST_F(AuthTest, ExpiredCodesThatWereNeverExchangedArePurged) {
  auto countCodes = [&] {
    return server_->context().storage.with([](SQLite::Database& db) {
      return db.execAndGet("SELECT COUNT(*) FROM auth_codes").getInt();
    });
  };
  startCode(newChallenge());
  startCode(newChallenge());
  EXPECT_EQ(countCodes(), 2);
  server_->context().clock.shift(kCodeLifetimeMs + 1000);
  auto fresh = newChallenge();
  std::string code = startCode(fresh);
  EXPECT_EQ(countCodes(), 1);
  EXPECT_EQ(exchange(code, fresh.verifier)->status, 200);
}

TEST_F(AuthTest, MalformedExchangeBodiesAreRefusedWithAMessage) {
  // An empty body, text that is not JSON, JSON that is not an object, and fields that are missing,
  // of the wrong type or too short: "short" has 5 characters against a minimum of 43, which is
  // checked before the code is looked up.
  const std::vector<std::string> bodies = {"",
                                           "not json",
                                           "[]",
                                           "{\"code\":5,\"verifier\":\"x\"}",
                                           "{\"code\":\"abc\"}",
                                           "{\"code\":\"abc\",\"verifier\":\"short\"}",
                                           "{\"code\":null,\"verifier\":[]}"};
  for (const auto& body : bodies) {
    auto res = client().Post("/api/auth/desktop/exchange", body, "application/json");
    ASSERT_TRUE(res) << body;
    EXPECT_EQ(res->status, 400) << body;
    EXPECT_FALSE(json::parse(res->body)["message"].get<std::string>().empty()) << body;
  }
}

TEST_F(AuthTest, AuthenticatedCallsNeedALiveToken) {
  json reply = signIn();
  std::string token = reply["token"];
  EXPECT_EQ(getJson("/api/auth/me", token)["account"]["user"]["id"],
            reply["account"]["user"]["id"]);
  // No token at all, one never issued, and a real one with a character added, which hashes to
  // something else and so matches no row.
  for (const std::string& bad : {std::string(""), std::string("nonsense"), token + "x"}) {
    auto res = client().Get("/api/auth/me", bad.empty() ? httplib::Headers{} : bearer(bad));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_FALSE(json::parse(res->body)["message"].get<std::string>().empty());
  }
  // An expired token is refused like a missing one.
  server_->context().clock.shift(kTokenLifetimeMs + 1000);
  getJson("/api/auth/me", token, 401);
}

// The token is checked before anything else a route reads, so a stranger learns
// nothing from a malformed body or an unknown id: every student route says 401.
TEST_F(AuthTest, EveryStudentRouteRefusesAStrangerBeforeReadingTheRequest) {
  struct Route {
    const char* method;
    std::string path;
  };
  // The paths carry unknown ids, subjects and periods: a route that looked at them before the
  // token could answer something other than 401.
  std::vector<Route> routes = {
      {"GET", "/api/auth/me"},
      {"POST", "/api/auth/token/refresh"},
      {"POST", "/api/auth/logout"},
      {"DELETE", "/api/auth/account"},
      {"POST", "/api/auth/setup"},
      {"GET", "/api/bank/manifest"},
      {"GET", "/api/bank/questions?subject=nope"},
      {"GET", "/api/bank/library"},
      {"POST", "/api/sync/sessions"},
      {"POST", "/api/questions/nope/flag"},
      {"GET", "/api/progress/leaderboard?period=nope"},
      {"GET", "/api/words/feed"},
      {"GET", "/api/words/mine"},
      {"POST", "/api/words/results"},
      {"POST", "/api/ai/threads"},
      {"GET", "/api/ai/threads/nope/messages"},
      {"POST", "/api/ai/threads/nope/messages"},
      {"GET", "/api/battles"},
      {"GET", "/api/battles/topics?subject=nope"},
      {"POST", "/api/battles"},
      {"GET", "/api/battles/NOPE"},
      {"GET", "/api/battles/NOPE/review"},
      {"GET", "/api/stories"},
      {"POST", "/api/stories"},
      {"POST", "/api/stories/views"},
      {"DELETE", "/api/stories/nope"},
  };
  for (const char* what : {"join", "start", "submit", "end", "rematch"})
    routes.push_back({"POST", std::string("/api/battles/NOPE/") + what});
  for (const char* what : {"react", "report", "block"})
    routes.push_back({"POST", std::string("/api/stories/nope/") + what});

  std::string token = signIn()["token"];
  postJson("/api/auth/logout", token, json::object());
  const std::string body = "{not json";
  for (const auto& [headers, message] :
       {std::pair{httplib::Headers{}, "Sign in to continue."},
        std::pair{bearer(token), "Your session has ended. Please sign in again."}}) {
    for (const auto& r : routes) {
      std::string method = r.method;
      // GET has no body to spoil; whatever is neither GET nor POST is sent as DELETE, so a route
      // with another method needs a branch here.
      auto res = method == "GET"    ? client().Get(r.path, headers)
                 : method == "POST" ? client().Post(r.path, headers, body, "application/json")
                                    : client().Delete(r.path, headers, body, "application/json");
      ASSERT_TRUE(res) << method << ' ' << r.path;
      EXPECT_EQ(res->status, 401) << method << ' ' << r.path << ": " << res->body;
      EXPECT_EQ(json::parse(res->body, nullptr, false).value("message", ""), message)
          << method << ' ' << r.path;
    }
  }
}

// Refreshing cuts the old token's expiry to the grace period instead of deleting it. The shift
// passes the grace by a second and the new token has to survive it, so the grace must stay shorter
// than a token's lifetime by more than that second.
TEST_F(AuthTest, RefreshIssuesANewTokenAndTheOldOneFadesOut) {
  std::string old = signIn()["token"];
  json fresh = postJson("/api/auth/token/refresh", old, json::object());
  std::string token = fresh["token"];
  EXPECT_NE(token, old);
  EXPECT_TRUE(parseIsoUtc(fresh["token_expires_at"].get<std::string>()));
  getJson("/api/auth/me", old);  // still valid for requests already under way
  server_->context().clock.shift(kOldTokenGraceMs + 1000);
  getJson("/api/auth/me", old, 401);
  getJson("/api/auth/me", token);
}

// Three sign-ins with one address give three tokens for a single student, so ending one can be
// told from ending all.
TEST_F(AuthTest, LogoutEndsOnlyThatTokenAndRevokeEndsAll) {
  json a = signIn("&email=sam@example.test");
  json b = signIn("&email=sam@example.test");
  postJson("/api/auth/logout", a["token"], json::object());
  getJson("/api/auth/me", a["token"], 401);
  getJson("/api/auth/me", b["token"]);

  json c = signIn("&email=sam@example.test");
  json revoked = postJson("/_dev/revoke", "", {{"email", "sam@example.test"}});
  // Two, because the logout already deleted the first token's row.
  EXPECT_EQ(revoked["revoked"], 2);
  getJson("/api/auth/me", b["token"], 401);
  getJson("/api/auth/me", c["token"], 401);
}

// The token stops working with the account, and the same address then signs up as new. The
// different id shows that a fresh user was made rather than the old one revived.
TEST_F(AuthTest, DeletingTheAccountRemovesTheStudent) {
  json a = signIn("&email=gone@example.test");
  auto res = client().Delete("/api/auth/account", bearer(a["token"]));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  getJson("/api/auth/me", a["token"], 401);
  json again = signIn("&email=gone@example.test");
  EXPECT_TRUE(again["is_new"].get<bool>());
  EXPECT_NE(again["account"]["user"]["id"], a["account"]["user"]["id"]);
}

TEST_F(AuthTest, SetupIsValidatedAndReturnedInTheAccount) {
  std::string token = signIn()["token"];
  json good = {{"subjects", {"english", "physics", "chemistry", "biology"}},
               {"exam_date", "2027-04-20"},
               {"target_score", 300}};
  json account = postJson("/api/auth/setup", token, good)["account"];
  EXPECT_EQ(account["setup"], good);
  // Read back through another route, to show that the setup was stored and not just echoed.
  EXPECT_EQ(getJson("/api/auth/me", token)["account"]["setup"], good);

  struct Case {
    const char* why;
    json body;
  };
  // Each body spoils one field and keeps the other two valid, so the refusal can be traced to it.
  // 2027-02-30 has the right shape but no such day exists, and 401 is one above the limit.
  std::vector<Case> bad = {
      {"unknown subject",
       {{"subjects", {"english", "alchemy"}}, {"exam_date", "2027-04-20"}, {"target_score", 300}}},
      {"repeated subject",
       {{"subjects", {"english", "english"}}, {"exam_date", "2027-04-20"}, {"target_score", 300}}},
      {"five subjects",
       {{"subjects", {"english", "physics", "chemistry", "biology", "economics"}},
        {"exam_date", "2027-04-20"},
        {"target_score", 300}}},
      {"subjects not a list",
       {{"subjects", "english"}, {"exam_date", "2027-04-20"}, {"target_score", 300}}},
      {"impossible date",
       {{"subjects", {"english"}}, {"exam_date", "2027-02-30"}, {"target_score", 300}}},
      {"score as text",
       {{"subjects", {"english"}}, {"exam_date", "2027-04-20"}, {"target_score", "300"}}},
      {"score above 400",
       {{"subjects", {"english"}}, {"exam_date", "2027-04-20"}, {"target_score", 401}}},
      {"score fractional",
       {{"subjects", {"english"}}, {"exam_date", "2027-04-20"}, {"target_score", 250.5}}},
  };
  for (const auto& c : bad) {
    json reply = postJson("/api/auth/setup", token, c.body, 400);
    EXPECT_TRUE(reply["message"].is_string()) << c.why;
  }
  // The good setup from before must outlast the refused ones: validation finishes before the
  // update runs.
  EXPECT_EQ(getJson("/api/auth/me", token)["account"]["setup"], good);
}

// SetUp here replaces the fixture's own, so these tests run on a default Config.
class SignInFormTest : public ServerFixture {
 protected:
  void SetUp() override { startServer(Config{}); }
};

// Follows the browser's path from page to post to redirect, then exchanges the code found there.
// The second post declines, and must bring back the same state with an error and no code.
TEST_F(SignInFormTest, FormCarriesStateAndChallengeToTheCallback) {
  auto ch = newChallenge();
  auto page = client().Get("/auth/desktop/start?state=" + ch.state + "&challenge=" + ch.challenge +
                           "&ref=abc123");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<label for=\"email\">"), std::string::npos);
  EXPECT_NE(page->body.find("value=\"ABC123\""), std::string::npos);

  httplib::Params form = {
      {"state", ch.state}, {"challenge", ch.challenge},     {"ref", ""},
      {"name", "Chidi"},   {"email", "chidi@example.test"}, {"action", "approve"}};
  auto res = client().Post("/auth/desktop/start", form);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
  std::string loc = res->get_header_value("Location");
  // rfind with position 0 matches only at the start, so this is a prefix test; it has to hold
  // before the code is cut out below.
  ASSERT_EQ(loc.rfind("kestrelapp://auth/callback?state=" + ch.state + "&code=", 0), 0u) << loc;
  auto ok = exchange(loc.substr(loc.find("code=") + 5), ch.verifier);
  ASSERT_TRUE(ok);
  EXPECT_EQ(json::parse(ok->body)["account"]["user"]["name"], "Chidi");

  // Params is a multimap: emplacing without erasing would send both actions.
  form.erase("action");
  form.emplace("action", "decline");
  auto declined = client().Post("/auth/desktop/start", form);
  ASSERT_TRUE(declined);
  EXPECT_EQ(declined->get_header_value("Location"),
            "kestrelapp://auth/callback?state=" + ch.state + "&error=cancelled");
}

TEST_F(SignInFormTest, TheFormLoadsNothingPostsOnlyHereAndCannotBeFramed) {
  auto ch = newChallenge();
  auto shown = client().Get("/auth/desktop/start?state=" + ch.state + "&challenge=" + ch.challenge);
  httplib::Params bad = {{"state", ch.state}, {"challenge", ch.challenge}, {"action", "approve"}};
  auto again = client().Post("/auth/desktop/start", bad);
  // Pointers, because a Result owns its response and cannot be copied into the list.
  for (const auto& res : {&shown, &again}) {
    ASSERT_TRUE(*res);
    const std::string policy = (*res)->get_header_value("Content-Security-Policy");
    // Each directive is searched for by itself, so their order in the header does not matter.
    for (const char* rule : {"default-src 'none'", "form-action 'self' kestrelapp:",
                             "frame-ancestors 'none'", "base-uri 'none'"})
      EXPECT_NE(policy.find(rule), std::string::npos) << (*res)->status << ": " << policy;
    EXPECT_EQ((*res)->get_header_value("X-Frame-Options"), "DENY");
    EXPECT_EQ((*res)->get_header_value("Cache-Control"), "no-store");
  }
}

// Both states are percent-encoded: the first decodes to a script tag that closes an attribute, the
// second to abc&code=forged, which would add a code to the callback link. The challenge is good in
// both, so the 400 is due to the state.
TEST_F(SignInFormTest, HostileStartParametersNeverReachThePageOrTheLink) {
  auto ch = newChallenge();
  for (const std::string& query : {"state=%22%3E%3Cscript%3E&challenge=" + ch.challenge,
                                   "state=abc%26code%3Dforged&challenge=" + ch.challenge}) {
    auto res = client().Get("/auth/desktop/start?" + query);
    ASSERT_TRUE(res) << query;
    EXPECT_EQ(res->status, 400) << query;
    EXPECT_EQ(res->body.find("<script"), std::string::npos);
  }
}

// With a usable state the server can send the browser back to the app, so these faults end in a
// 302 that carries the reason, not in the 400 that a bad state gets.
TEST_F(SignInFormTest, ARefusedStartWithAGoodStateEndsTheAppsWaitWithTheReason) {
  auto ch = newChallenge();
  const std::string callback = "kestrelapp://auth/callback?state=" + ch.state + "&error=";
  struct Case {
    std::string query;
    std::string error;
  };
  // The test client hands the Location header back percent-decoded.
  for (const Case& c : std::vector<Case>{
           {"&challenge=short", "The sign-in link is missing its challenge."},
           {"&challenge=" + ch.challenge + "&ref=a-b", "The invitation code is not valid."},
           {"&challenge=" + ch.challenge + "&ref=%3Cb%3E", "The invitation code is not valid."}}) {
    for (const char* method : {"GET", "POST"}) {
      const std::string target = "/auth/desktop/start?state=" + ch.state + c.query;
      auto res = std::string(method) == "GET"
                     ? client().Get(target)
                     : client().Post(target, "action=approve", "application/x-www-form-urlencoded");
      ASSERT_TRUE(res) << c.query;
      EXPECT_EQ(res->status, 302) << method << c.query;
      EXPECT_EQ(res->get_header_value("Location"), callback + c.error) << method << c.query;
    }
  }
}

// The name is markup and the address has no @. The page must hold the name in escaped form only;
// finding that form also shows that the typed text was kept and not dropped.
TEST_F(SignInFormTest, AnInvalidFormShowsTheFormAgain) {
  auto ch = newChallenge();
  httplib::Params form = {{"state", ch.state},
                          {"challenge", ch.challenge},
                          {"name", "<i>x</i>"},
                          {"email", "not-an-email"},
                          {"action", "approve"}};
  auto res = client().Post("/auth/desktop/start", form);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(res->body.find("role=\"alert\""), std::string::npos);
  EXPECT_EQ(res->body.find("<i>x</i>"), std::string::npos);
  EXPECT_NE(res->body.find("&lt;i&gt;x&lt;/i&gt;"), std::string::npos);
}

TEST_F(SignInFormTest, NewAccountsArePerAddressLimitedWithAClearReply) {
  auto ch = newChallenge();
  // The form posted from `peer`; the reply's status and body.
  const auto post = [&](const std::string& email, const std::string& peer) {
    const std::string body = "state=" + ch.state + "&challenge=" + ch.challenge +
                             "&name=Ngozi&email=" + email + "%40example.test&action=approve";
    // Hands the server raw request text with a chosen peer address; a real connection from this
    // test would come from the local machine, which has no limit. Content-Length has to match the
    // body exactly.
    const std::string raw = server_->dispatch(
        "POST /auth/desktop/start HTTP/1.1\r\nHost: x\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body,
        peer);
    // The status follows the 9 characters of "HTTP/1.1 ", so "HTTP/1.1 302 Found" reads as 302; a
    // reply too short to hold one gives 0.
    const int status = raw.size() > 12 ? std::atoi(raw.c_str() + 9) : 0;
    // find gives npos when there is no blank line; capped to the size, substr then returns an
    // empty string instead of throwing.
    return std::pair{status, raw.substr(std::min(raw.find("\r\n\r\n"), raw.size()))};
  };
  const std::string far = "203.0.113.9";
  // Each e-mail is different, since only new accounts use up the allowance.
  for (int i = 0; i < SignUpLimit::kPerWindow; ++i)
    EXPECT_EQ(post("far" + std::to_string(i), far).first, 302) << i;
  const auto [status, page] = post("far-extra", far);
  EXPECT_EQ(status, 429);
  EXPECT_NE(page.find("role=\"alert\""), std::string::npos) << page;
  EXPECT_NE(page.find(SignUpLimit::kRefusal), std::string::npos) << page;

  // Signing in to an account already made is not a sign-up; other addresses
  // have their own count, and this machine has none.
  EXPECT_EQ(post("far0", far).first, 302);
  EXPECT_EQ(post("elsewhere", "198.51.100.4").first, 302);
  for (int i = 0; i <= SignUpLimit::kPerWindow; ++i)
    EXPECT_EQ(post("local" + std::to_string(i), "127.0.0.1").first, 302) << i;

  // A full window later the earlier sign-ups no longer count against the address.
  server_->context().clock.shift(SignUpLimit::kWindowMs);
  EXPECT_EQ(post("far-later", far).first, 302);
}

}  // namespace
}  // namespace devserver::testing
