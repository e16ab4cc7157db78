// The real kestrel-core starting on a student's database damaged inside: the
// restore carries on, the page hears "core://database-replaced" and its
// notice, and the unsent work is in the fresh file. Needs a Secret Service for
// the signed-in state, so it runs inside scripts/test-session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "core/account/secret_vault.h"
#include "core/runtime/clock.h"
#include "core/store/database.h"
#include "core/testing/core_process.h"
#include "core/testing/damaged_file.h"
#include "core/testing/every_table.h"
#include "core/testing/manual_timers.h"
#include "core/testing/test_support.h"

namespace kestrel::app {
namespace {

using json = nlohmann::json;
using testing::CoreProcess;

constexpr const char* kUser = "damaged-student-1";

// The student's file as an earlier run left it: the cached account, a bank of
// a few hundred pages and one unsent report; then its meta index is damaged.
std::filesystem::path prepareDamagedStudent(const std::filesystem::path& dbDir) {
  boost::asio::io_context io;
  runtime::SystemClock clock;
  testing::ManualTimers timers{io};
  store::Database db(io.get_executor(), timers, clock, dbDir);
  testing::ownEveryTable(db);
  db.open(kUser);
  db.setMeta("account", {{"user", {{"id", kUser}, {"name", "Ada"}, {"email", "ada@example.com"}}},
                         {"progress", json::object()}});
  std::vector<store::SetEntry> rows;
  for (int i = 0; i < 2000; ++i)
    rows.push_back({"INSERT INTO questions (id, subject, c) VALUES (?, 'physics', ?)",
                    {"q-" + std::to_string(i), std::string(300, 'q')}});
  db.runSet(rows);
  db.run(
      "INSERT INTO outbox (id, type, payload, created_at) VALUES ('flag:q-1', 'flag', "
      "'{\"question_id\":\"q-1\",\"reason\":\"typo\"}', '2026-12-15T00:00:00.000Z')");
  db.close();
  const auto file = db.fileFor(kUser);
  testing::damageTable(file, "sqlite_autoindex_meta_1");
  return file;
}

TEST(DamagedDatabaseProcess, RestoreCarriesOnAndThePageIsTold) {
  if (!std::getenv("KESTREL_SESSION_ROOT"))
    GTEST_SKIP() << "needs a private session with a Secret Service (scripts/test-session)";
  testing::TempDir home;
  const auto file = prepareDamagedStudent(home.path() / "ng.kestrelapp.desktop" / "db");

  CoreProcess core(CoreProcess::withDataHome(home.str()));
  const json stored =
      core.call("secret_set", {{"name", "kestrel.session"},
                               {"value", account::sessionToText({kUser, "token-not-used", {}})}});
  ASSERT_TRUE(stored.contains("ok")) << stored.dump();
  EXPECT_EQ(core.core("auth", "restoreSession"), true);
  EXPECT_EQ(core.eventsNamed("core://database-replaced").size(), 1u);
  EXPECT_EQ(core.core("db", "takeNotice"), json({{"kept", 1}, {"lostSome", false}}));
  EXPECT_TRUE(core.core("db", "takeNotice").is_null());
  EXPECT_EQ(core.call("core_state", {{"target", "user"}})["ok"].value("userId", ""), kUser);
  core.call("quit");

  int setAside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-"))
      ++setAside;
  EXPECT_EQ(setAside, 1);
  SQLite::Database fresh(file.string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(fresh.execAndGet("SELECT id FROM outbox").getString(), "flag:q-1");
  EXPECT_EQ(fresh.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

}  // namespace
}  // namespace kestrel::app
