/*
 * Runs the sign-in flows end to end against a dev server process: the server approves a sign-in as
 * the browser page would, and the resulting link is fed back through handleAuthCallback. One
 * server serves the whole SignInTest suite, while each test gets a fresh AccountEnv with its own
 * host, stores, database, API client and flows. `run` drives the loop until one operation ends,
 * `spawn` starts one that overlaps with others, and `runUntil` drives the loop to a condition.
 */
#include "core/account/signin_flows.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/net/base_url.h"
#include "core/net/uuid.h"
#include "core/runtime/errors.h"
#include "core/testing/account_env.h"
#include "core/testing/devserver_process.h"

namespace kestrel::account {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::AccountEnv;
using testing::DevServerProcess;

// Takes the raw text up to the next '&' without decoding it. For the last parameter find returns
// npos, and substr clamps the huge count that results to the end of the string.
std::string queryValue(const std::string& url, const std::string& name) {
  const auto at = url.find(name + "=");
  if (at == std::string::npos) return {};
  const auto start = at + name.size() + 1;
  return url.substr(start, url.find('&', start) - start);
}

std::string failureText(std::future<json>& future) {
  try {
    future.get();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

class SignInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new DevServerProcess(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    // The server outlives each test, so a fault that one left unused would otherwise hit the next.
    // The random address gives the test an account of its own.
    server->clearFaults();
    env = std::make_unique<AccountEnv>(server->apiBase());
    email = "signin-" + net::newUuid() + "@example.test";
  }

  // Starts a browser sign-in and waits until the browser was asked to open.
  std::future<json> start(AccountEnv& e) {
    // A test may start several sign-ins in one environment; waiting for the list to grow makes
    // opened.back() the URL of this one.
    const std::size_t before = e.host.opened.size();
    auto future = e.spawn(e.auth.startSignIn());
    e.runUntil([&] { return e.host.opened.size() > before; });
    return future;
  }

  // The whole road: browser, callback link, exchange, completion.
  json signIn(AccountEnv& e, const std::string& who) {
    auto pending = start(e);
    const std::string link = server->approve(e.host.opened.back(), who);
    EXPECT_TRUE(e.run(e.auth.handleAuthCallback(link)));
    // handleAuthCallback has delivered the reply by now, but the loop may still have to resume the
    // startSignIn coroutine before its future is ready.
    e.runUntil([&] { return AccountEnv::ready(pending); });
    return e.run(e.auth.completeSignIn(pending.get()));
  }

  std::filesystem::path dbFile(AccountEnv& e, const std::string& user) {
    return e.database.fileFor(user);
  }

  static DevServerProcess* server;
  std::unique_ptr<AccountEnv> env;
  std::string email;
};

DevServerProcess* SignInTest::server = nullptr;

TEST(WebOrigin, IsTheApiBaseWithoutItsApiPath) {
  EXPECT_EQ(net::webOriginFor("https://kestrel.example/api"), "https://kestrel.example");
  EXPECT_EQ(net::webOriginFor("https://kestrel.example/api/"), "https://kestrel.example");
  EXPECT_EQ(net::webOriginFor("http://127.0.0.1:8787/api"), "http://127.0.0.1:8787");
}

TEST_F(SignInTest, ABrowserSignInWaitsForItsOwnCallbackAndCompletes) {
  env->kv.write("kestrel.ref", "FRIEND42");
  env->kv.write("kestrel.onboarded", "1");
  auto pending = start(*env);
  const std::string url = env->host.opened.back();
  EXPECT_EQ(url.rfind(server->origin() + "/auth/desktop/start?state=", 0), 0u) << url;
  const std::string state = queryValue(url, "state");
  EXPECT_EQ(state.size(), 32u);
  // A 32-byte SHA-256 digest in unpadded base64url takes 43 characters: 256 bits / 6, rounded up.
  EXPECT_EQ(queryValue(url, "challenge").size(), 43u);
  EXPECT_EQ(queryValue(url, "ref"), "FRIEND42");

  // Links that are not this sign-in's callback go on to the ordinary handling.
  const std::string link = server->approve(url, email);
  const std::string code = queryValue(link, "code");
  // Each link breaks one condition: a wrong state, no state, another scheme, a place without
  // "auth", and text that is no URL. The first four carry the real code, which shows that a code
  // alone is not enough.
  for (const std::string& other :
       {std::string("kestrelapp://auth/callback?state=wrong&code=") + code,
        std::string("kestrelapp://auth/callback?code=") + code,
        std::string("https://auth/callback?state=") + state + "&code=" + code,
        std::string("kestrelapp://battle/ABC123?state=") + state + "&code=" + code,
        std::string("not a url")}) {
    EXPECT_FALSE(env->run(env->auth.handleAuthCallback(other))) << other;
  }
  EXPECT_TRUE(env->auth.waiting());
  EXPECT_FALSE(AccountEnv::ready(pending));

  EXPECT_TRUE(env->run(env->auth.handleAuthCallback(link)));
  env->runUntil([&] { return AccountEnv::ready(pending); });
  const json response = pending.get();
  EXPECT_FALSE(response.contains("token"));  // the page never holds the bearer token
  EXPECT_FALSE(response.contains("token_expires_at"));
  const std::string userId = response["account"]["user"]["id"];

  const json done = env->run(env->auth.completeSignIn(response));
  EXPECT_EQ(done["isNew"], true);
  EXPECT_EQ(done["account"]["user"]["email"], email);

  const auto session = env->storedSession();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->userId, userId);
  EXPECT_FALSE(session->token.empty());
  EXPECT_TRUE(session->tokenExpiresAt);
  EXPECT_EQ(env->api.getAuthToken(), session->token);
  EXPECT_TRUE(env->database.isOpen());
  EXPECT_EQ(env->database.userId(), userId);
  EXPECT_TRUE(std::filesystem::exists(dbFile(*env, userId)));
  EXPECT_EQ(env->database.getMeta("account")["user"]["id"], userId);
  EXPECT_EQ(env->user.status(), UserStatus::Ready);
  EXPECT_TRUE(env->user.isLoggedIn());
  EXPECT_FALSE(env->kv.read("kestrel.ref"));
  EXPECT_EQ(env->kv.read("kestrel.onboarded"), "1");
  // The held credentials were spent: the same response cannot sign in twice.
  EXPECT_THROW(env->run(env->auth.completeSignIn(response)), std::runtime_error);
}

TEST_F(SignInTest, AReferralCodeThePageWouldRefuseIsDroppedNotSent) {
  // In turn: a character that is neither letter nor digit, 3 characters where 4 is the least, 21
  // where 20 is the most, a letter outside ASCII, and a leading space.
  for (const char* code : {"a-b", "ABC", "ABCDEFGHIJKLMNOPQRSTU", "caf\xC3\xA9", " AB12"}) {
    SCOPED_TRACE(code);
    auto e = std::make_unique<AccountEnv>(server->apiBase());
    e->kv.write("kestrel.ref", code);
    // The sign-in itself has to succeed: a bad code is left out of the URL, not turned into a
    // failure.
    const json done = signIn(*e, "ref-" + net::newUuid() + "@example.test");
    EXPECT_EQ(e->host.opened.back().find("ref="), std::string::npos) << e->host.opened.back();
    EXPECT_FALSE(e->kv.read("kestrel.ref"));
    EXPECT_TRUE(done["account"].is_object());
  }
}

TEST_F(SignInTest, CancelsAndCallbackErrorsEndTheSignInWithTheirText) {
  // A valid code, so startSignIn leaves it stored; completeSignIn would remove it, and none of
  // these cases gets that far.
  env->kv.write("kestrel.ref", "KEEPME");
  struct Case {
    std::string name;
    std::string query;  // appended after state; empty means "press Cancel"
    std::string failure;
  };
  // The loop picks out the cancel button by index 0, so that case must stay first.
  // "User%20CANCELLED%20it" decodes to text that contains "cancel" once lowered, hence the
  // standard message instead of its own.
  const std::vector<Case> cases{
      {"cancel button", "", "Sign-in was cancelled."},
      {"error text", "&error=access_denied", "access_denied"},
      {"error naming a cancel", "&error=User%20CANCELLED%20it", "Sign-in was cancelled."},
      {"neither code nor error", "", "Sign-in was cancelled."},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    auto pending = start(*env);
    const std::string state = queryValue(env->host.opened.back(), "state");
    const std::string callback = "kestrelapp://auth/callback?state=" + state + c.query;
    if (i == 0) {
      env->auth.cancelBrowserSignIn();
      // A callback after the cancel is not a sign-in any more.
      EXPECT_FALSE(env->run(env->auth.handleAuthCallback(callback + "&code=x")));
    } else {
      // True although the sign-in fails, since the link was this sign-in's callback. None of these
      // cases reaches the exchange.
      EXPECT_TRUE(env->run(env->auth.handleAuthCallback(callback)));
    }
    env->runUntil([&] { return AccountEnv::ready(pending); });
    EXPECT_EQ(failureText(pending), c.failure);
    EXPECT_FALSE(env->auth.waiting());
  }
  EXPECT_EQ(env->kv.read("kestrel.ref"), "KEEPME");
  EXPECT_FALSE(env->storedSession());
}

TEST_F(SignInTest, ARefusedExchangeReachesTheCallerUnchanged) {
  auto pending = start(*env);
  const std::string state = queryValue(env->host.opened.back(), "state");
  // The state is right, so the link is taken and the made-up code goes to the server, which
  // refuses it.
  EXPECT_TRUE(env->run(
      env->auth.handleAuthCallback("kestrelapp://auth/callback?state=" + state + "&code=bogus")));
  env->runUntil([&] { return AccountEnv::ready(pending); });
  try {
    pending.get();
    ADD_FAILURE() << "expected a failure";
  } catch (const runtime::ApiError& e) {
    EXPECT_EQ(e.status(), 400);
    EXPECT_EQ(std::string(e.what()), "This sign-in code is not valid. Please sign in again.");
  }
}

TEST_F(SignInTest, AnIncompleteResponseIsRefused) {
  // Without an exchange held by the core there is nothing to complete, whatever
  // token the response carries.
  for (const json& response : {json{{"account", {{"user", {{"id", "u1"}}}}}},
                               json{{"token", "t"}, {"account", json::object()}}, json(nullptr),
                               json{{"token", "planted"},
                                    {"token_expires_at", "2099-01-01T00:00:00Z"},
                                    {"account", {{"user", {{"id", "u1"}}}}}}}) {
    try {
      // No sign-in ran in this environment, so the core holds no credentials. Responses without a
      // user and those naming "u1" fail by the same check, with the same text.
      env->run(env->auth.completeSignIn(response));
      ADD_FAILURE() << response;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "Sign-in response was incomplete.");
    }
  }
  // That check comes before the first write, so nothing was stored or opened.
  EXPECT_FALSE(env->storedSession());
  EXPECT_FALSE(env->database.isOpen());
}

TEST_F(SignInTest, OnlyTheTokenTheCoreHoldsCompletesASignIn) {
  auto pending = start(*env);
  const std::string link = server->approve(env->host.opened.back(), email);
  EXPECT_TRUE(env->run(env->auth.handleAuthCallback(link)));
  env->runUntil([&] { return AccountEnv::ready(pending); });
  json response = pending.get();
  // The page hands back the response with a token of its own choosing.
  response["token"] = "planted";
  response["token_expires_at"] = "2099-01-01T00:00:00Z";

  env->run(env->auth.completeSignIn(response));
  const auto session = env->storedSession();
  ASSERT_TRUE(session);
  // The response supplies the account; the token and its expiry come from what startSignIn held
  // back.
  EXPECT_NE(session->token, "planted");
  EXPECT_FALSE(session->token.empty());
  EXPECT_NE(session->tokenExpiresAt, "2099-01-01T00:00:00Z");
  EXPECT_EQ(env->api.getAuthToken(), session->token);
  // The token is the server's: an authenticated call goes through with it.
  EXPECT_NO_THROW(env->run(env->api.apiGet("/auth/me")));
}

TEST_F(SignInTest, RestoringNeedsNoNetworkAndFailsSafelyWithoutACachedAccount) {
  const json done = signIn(*env, email);
  const std::string userId = done["account"]["user"]["id"];
  // Closed so that the file is copied below while this environment no longer has it open.
  env->database.close();

  // The next start, with no server anywhere: secrets and the database file carry over.
  AccountEnv offline("http://127.0.0.1:1/api");
  offline.host.secrets = env->host.secrets;
  // copy_file does not create missing directories.
  std::filesystem::create_directories(offline.dir.path() / "db");
  std::filesystem::copy_file(dbFile(*env, userId), dbFile(offline, userId));
  EXPECT_TRUE(offline.run(offline.auth.restoreSession()));
  EXPECT_EQ(offline.user.status(), UserStatus::Ready);
  EXPECT_EQ(offline.user.userId(), userId);
  EXPECT_EQ(offline.database.userId(), userId);
  EXPECT_EQ(offline.api.getAuthToken(), env->storedSession()->token);
  EXPECT_TRUE(offline.host.eventsNamed(kSignedOutEvent).empty());

  // No credential record: signed out, quietly.
  AccountEnv fresh("http://127.0.0.1:1/api");
  EXPECT_FALSE(fresh.run(fresh.auth.restoreSession()));
  EXPECT_EQ(fresh.user.status(), UserStatus::SignedOut);
  EXPECT_TRUE(fresh.host.eventsNamed(kSignedOutEvent).empty());

  // A record whose database holds no account: warned, signed out, record gone.
  AccountEnv broken("http://127.0.0.1:1/api");
  broken.host.secrets = env->host.secrets;
  ::testing::internal::CaptureStderr();
  // The record is there but its database was not copied, so getMeta gives no account object.
  // restoreSession logs that and signs out locally, which also removes the record.
  EXPECT_FALSE(broken.run(broken.auth.restoreSession()));
  EXPECT_NE(
      ::testing::internal::GetCapturedStderr().find("[session] could not restore, signing out"),
      std::string::npos);
  EXPECT_FALSE(broken.storedSession());
  EXPECT_FALSE(broken.database.isOpen());
  EXPECT_EQ(broken.user.status(), UserStatus::SignedOut);
  EXPECT_TRUE(broken.api.getAuthToken().empty());
}

TEST_F(SignInTest, OverlappingSignOutsClearEverythingAndMoveThePageOnce) {
  signIn(*env, email);
  int resets = 0;
  env->lifecycle.onSignOut.add([&] { ++resets; });
  for (const char* key : {"user", "progress", "exam", "sync", "kestrel_token", "kestrel_user",
                          "kestrel.push.sent", "kestrel.onboarded", "kestrel.wifiOnly"})
    env->kv.write(key, "1");

  // With remote false the first wait is the keyring removal. By then the first run has cleared the
  // token and closed the database, so the second finds no session and sends no event.
  auto first = env->spawn(env->auth.signOut(false, std::string("expired")));
  auto second = env->spawn(env->auth.signOut(false, std::string("expired")));
  env->runUntil([&] { return AccountEnv::ready(first) && AccountEnv::ready(second); });
  first.get();
  second.get();

  EXPECT_EQ(env->host.eventsNamed(kSignedOutEvent),
            (std::vector<json>{json{{"reason", "expired"}}}));
  EXPECT_FALSE(env->storedSession());
  EXPECT_TRUE(env->api.getAuthToken().empty());
  EXPECT_FALSE(env->database.isOpen());
  EXPECT_EQ(env->user.status(), UserStatus::SignedOut);
  // Both runs call the listeners, so the count is at least 1 rather than exactly 1.
  EXPECT_GE(resets, 1);
  for (const char* key :
       {"user", "progress", "exam", "sync", "kestrel_token", "kestrel_user", "kestrel.push.sent"})
    EXPECT_FALSE(env->kv.read(key)) << key;
  EXPECT_TRUE(env->kv.read("kestrel.onboarded"));
  EXPECT_TRUE(env->kv.read("kestrel.wifiOnly"));
}

TEST_F(SignInTest, ARejectedSessionOnAnyCallSignsOutAsExpired) {
  const json done = signIn(*env, email);
  const std::string userId = done["account"]["user"]["id"];
  // Queued while the session is still valid; the revoke then makes the drain below the call that
  // is refused.
  const std::string queued =
      env->outbox.enqueue("setup", {{"subjects", {"english", "physics", "chemistry", "biology"}},
                                    {"exam_date", "2027-05-10"},
                                    {"target_score", 300}});
  server->post("/_dev/revoke", {{"user_id", userId}});

  // Nothing is delivered, and the sign-out may still be under way when the drain ends, so the loop
  // is driven on until the event appears.
  EXPECT_EQ(env->run(env->outbox.drain()), 0);
  env->runUntil([&] { return !env->host.eventsNamed(kSignedOutEvent).empty(); });
  EXPECT_EQ(env->host.eventsNamed(kSignedOutEvent),
            (std::vector<json>{json{{"reason", "expired"}}}));
  EXPECT_FALSE(env->storedSession());
  EXPECT_EQ(env->user.status(), UserStatus::SignedOut);

  // The item waits in the student's database for the next sign-in, which delivers it.
  signIn(*env, email);
  const json row =
      env->database.get("SELECT attempts FROM outbox WHERE id = ?", json::array({queued}));
  // The refused delivery counts as one attempt, and the row survived because signOut closes the
  // database without deleting it.
  EXPECT_EQ(row["attempts"], 1);
  net::Outbox::DrainOptions forced;
  forced.force = true;
  EXPECT_EQ(env->run(env->outbox.drain(forced)), 1);
}

TEST_F(SignInTest, SigningOutRemotelyDeliversTheOutboxAndEndsTheServerSession) {
  signIn(*env, email);
  // Saved now, as signOut empties the client's token and the check below needs the old one.
  const std::string token = env->api.getAuthToken();
  env->outbox.enqueue("flag", {{"question_id", "acc-0001"}, {"reason", "typo"}});
  env->database.run(
      "UPDATE outbox SET next_at = 9999999999999");  // not due: only a forced pass sends it
  env->run(env->auth.signOut());
  EXPECT_EQ(env->host.eventsNamed(kSignedOutEvent), (std::vector<json>{json{{"reason", nullptr}}}));

  auto c = server->client();
  // Asks with a plain client and the old token: 401 shows that the server ended the session, not
  // only that the app forgot it.
  auto me = c.Get("/api/auth/me", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 401);
  // The same student's database opens again, so a pending count of 0 means the final forced pass
  // delivered the item.
  signIn(*env, email);
  EXPECT_EQ(env->outbox.counts().pending, 0);
}

TEST_F(SignInTest, SigningOutOfflineKeepsTheOutboxForTheSameStudent) {
  signIn(*env, email);
  env->outbox.enqueue("flag", {{"question_id", "acc-0002"}, {"reason", "typo"}});
  // Both requests of the remote sign-out are dropped. signOut gets past each failure, clears the
  // session and still sends its one event.
  server->fault("/api/questions/acc-0002/flag", 0, 1, /*drop=*/true);
  server->fault("/api/auth/logout", 0, 1, /*drop=*/true);
  env->run(env->auth.signOut());
  EXPECT_FALSE(env->storedSession());
  EXPECT_EQ(env->host.eventsNamed(kSignedOutEvent).size(), 1u);

  signIn(*env, email);
  // The failed delivery left the item in the student's database; with the faults spent, an
  // ordinary drain delivers it.
  EXPECT_EQ(env->outbox.counts().pending, 1);
  EXPECT_EQ(env->run(env->outbox.drain()), 1);
}

TEST_F(SignInTest, DeletingTheAccountRemovesTheStudentsDatabase) {
  const json done = signIn(*env, email);
  const std::string userId = done["account"]["user"]["id"];
  // Left undelivered so that the last check can show it went with the database: deleteAccount
  // signs out without the final drain.
  env->outbox.enqueue("flag", {{"question_id", "acc-0001"}, {"reason", "typo"}});

  // When the server request fails, deleteAccount throws before its local steps, so session and
  // database stay in place. The next call succeeds because the fault is spent.
  server->fault("/api/auth/account", 500);
  EXPECT_THROW(env->run(env->auth.deleteAccount()), runtime::ApiError);
  EXPECT_TRUE(env->database.isOpen());
  EXPECT_TRUE(env->storedSession());

  env->run(env->auth.deleteAccount());
  EXPECT_FALSE(std::filesystem::exists(dbFile(*env, userId)));
  EXPECT_FALSE(env->storedSession());
  EXPECT_EQ(env->user.status(), UserStatus::SignedOut);

  const json again = signIn(*env, email);
  // The same address now counts as new to the server, and the queue starts empty.
  EXPECT_EQ(again["isNew"], true);
  EXPECT_EQ(env->outbox.counts().pending, 0);
}

TEST_F(SignInTest, TheOperationsAnswerThroughTheCommandTable) {
  // Goes through the names given in registerOperations instead of direct calls. No record is
  // stored, so restoring answers false.
  EXPECT_EQ(env->run(env->table.run(
                "core", {{"target", "auth"}, {"op", "restoreSession"}, {"args", json::object()}})),
            false);
  EXPECT_EQ(
      env->run(env->table.run(
          "core", {{"target", "auth"}, {"op", "handleAuthCallback"}, {"args", {{"url", "x"}}}})),
      false);
}

}  // namespace
}  // namespace kestrel::account
