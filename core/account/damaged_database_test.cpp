// A student whose database file was damaged inside (a sound header, a broken
// page further in) restores or signs in as usual: the file is set aside, the
// unsent work it still yields goes into a fresh one, and a notice waits for
// the page. Real files, damaged by hand; the sign-in against the dev server.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/account/signin_flows.h"
#include "core/net/uuid.h"
#include "core/testing/account_env.h"
#include "core/testing/damaged_file.h"
#include "core/testing/devserver_process.h"

namespace kestrel::account {
namespace {

using json = nlohmann::json;
using testing::AccountEnv;
using testing::DevServerProcess;

class DamagedDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new DevServerProcess(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  json signIn(AccountEnv& e, const std::string& who) {
    const std::size_t before = e.host.opened.size();
    auto pending = e.spawn(e.auth.startSignIn());
    e.runUntil([&] { return e.host.opened.size() > before; });
    const std::string link = server->approve(e.host.opened.back(), who);
    EXPECT_TRUE(e.run(e.auth.handleAuthCallback(link)));
    e.runUntil([&] { return AccountEnv::ready(pending); });
    return e.run(e.auth.completeSignIn(pending.get()));
  }

  // Signs `email` in on a first run of the app, fills the file past a few
  // hundred pages with one unsent item, and damages `table`'s first page.
  // The next run of the app (`next`) starts with that file and credential.
  std::string damagedStudent(AccountEnv& next, const std::string& table, const std::string& email) {
    AccountEnv first(server->apiBase());
    const json done = signIn(first, email);
    const std::string userId = done["account"]["user"]["id"];
    std::vector<store::SetEntry> bank;
    for (int i = 0; i < 2000; ++i)
      bank.push_back({"INSERT INTO questions (id, subject, c) VALUES (?, 'physics', ?)",
                      {"q-" + std::to_string(i), std::string(300, 'q')}});
    first.database.runSet(bank);
    first.database.run(
        "INSERT INTO outbox (id, type, payload, created_at) VALUES ('flag:q-1', 'flag', "
        "'{\"question_id\":\"q-1\",\"reason\":\"typo\"}', '2026-12-15T00:00:00.000Z')");
    first.database.close();
    testing::damageTable(first.database.fileFor(userId), table);

    next.host.secrets = first.host.secrets;
    std::filesystem::create_directories(next.database.fileFor(userId).parent_path());
    std::filesystem::copy_file(first.database.fileFor(userId), next.database.fileFor(userId));
    return userId;
  }

  static DevServerProcess* server;
};

DevServerProcess* DamagedDatabaseTest::server = nullptr;

TEST_F(DamagedDatabaseTest, RestoreCarriesOnWhenTheCachedAccountCanStillBeRead) {
  AccountEnv env("http://127.0.0.1:1/api");  // offline: a restore needs no server
  damagedStudent(env, "sqlite_autoindex_meta_1", "damaged-" + net::newUuid() + "@example.test");

  EXPECT_TRUE(env.run(env.auth.restoreSession())) << "the account is read past its damaged index";
  EXPECT_EQ(env.user.status(), UserStatus::Ready);
  EXPECT_EQ(env.database.takeNotice(), json({{"kept", 1}, {"lostSome", false}}));
  EXPECT_EQ(env.database.get("SELECT COUNT(*) AS n FROM outbox")["n"], 1);
  EXPECT_EQ(env.database.get("SELECT COUNT(*) AS n FROM questions")["n"], 0);
  EXPECT_TRUE(env.host.eventsNamed(kSignedOutEvent).empty());
}

TEST_F(DamagedDatabaseTest, AnUnreadableAccountSignsOutOnceAndTheNextSignInWorks) {
  AccountEnv env(server->apiBase());
  const std::string email = "damaged-" + net::newUuid() + "@example.test";
  const std::string userId = damagedStudent(env, "meta", email);

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(env.run(env.auth.restoreSession()));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(env.user.status(), UserStatus::SignedOut);
  // The notice outlives the sign-out, so the sign-in screen can tell the student.
  EXPECT_EQ(env.database.takeNotice(), json({{"kept", 1}, {"lostSome", false}}));

  // Before, every later sign-in of this student failed on the damaged page.
  const json again = signIn(env, email);
  EXPECT_EQ(again["account"]["user"]["id"], userId);
  EXPECT_EQ(env.user.status(), UserStatus::Ready);
  EXPECT_EQ(env.database.get("SELECT id FROM outbox")["id"], "flag:q-1")
      << "the unsent report is still on its way";
  EXPECT_TRUE(env.database.takeNotice().is_null()) << "one damage, one notice";
}

}  // namespace
}  // namespace kestrel::account
