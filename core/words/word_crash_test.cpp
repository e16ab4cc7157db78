// A drill finished in the real kestrel-core, which is then killed with
// SIGKILL the moment finish answers: the schedules, the drill row and the
// outbox item must all be on disk. Needs a Secret Service for the signed-in
// state, so it runs inside scripts/test-session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <boost/asio/io_context.hpp>

#include "core/account/secret_vault.h"
#include "core/progress/study_date.h"
#include "core/runtime/clock.h"
#include "core/store/database.h"
#include "core/testing/core_process.h"
#include "core/testing/manual_timers.h"
#include "core/testing/test_support.h"
#include "core/words/words_store.h"

namespace kestrel::words {
namespace {

using json = nlohmann::json;
using testing::CoreProcess;

constexpr const char* kUser = "word-crash-student-1";

// Opens the student's database for one look, outside the core.
template <class Fn>
void withDatabase(const std::filesystem::path& dbDir, Fn fn) {
  boost::asio::io_context io;
  runtime::SystemClock clock;
  testing::ManualTimers timers{io};
  store::Database db(io.get_executor(), timers, clock, dbDir);
  db.open(kUser);
  fn(db);
  db.close();
}

TEST(WordCrash, AFinishedDrillSurvivesAKillRightAfterIt) {
  if (!std::getenv("KESTREL_SESSION_ROOT")) {
    GTEST_SKIP() << "needs a private session with a Secret Service (scripts/test-session)";
  }
  kestrel::testing::TempDir home;
  const auto dbDir = home.path() / "ng.kestrelapp.desktop" / "db";
  const std::string today = progress::studyDate(runtime::SystemClock());
  // An earlier sign-in left the account and today's feed on the device.
  withDatabase(dbDir, [&](store::Database& db) {
    db.setMeta("account", {{"user", {{"id", kUser}, {"name", "Ada"}}},
                           {"setup", {{"subjects", {"english"}}}},
                           {"progress", json::object()}});
    db.setMeta(
        kFeedMetaKey,
        {{"drills", {{{"date", today}, {"words", {{{"id", "w1"}, {"word", "abundant"}}}}}}}});
  });

  {
    CoreProcess core(CoreProcess::withDataHome(home.str()));
    const json stored =
        core.call("secret_set", {{"name", "kestrel.session"},
                                 {"value", account::sessionToText({kUser, "token-not-used", {}})}});
    ASSERT_TRUE(stored.contains("ok")) << stored.dump();
    ASSERT_EQ(core.core("auth", "restoreSession"), true);
    const json done = core.core("words", "finish",
                                {{"date", today},
                                 {"results", {{"w1", true}, {"w2", false}}},
                                 {"correct", 1},
                                 {"total", 2}});
    ASSERT_EQ(done["xp"], 23) << done.dump();
    core.kill();
  }

  withDatabase(dbDir, [&](store::Database& db) {
    const json drill = db.get("SELECT * FROM word_drills WHERE date = ?", {today});
    ASSERT_TRUE(drill.is_object());
    EXPECT_EQ(drill["status"], "done");
    EXPECT_EQ(drill["xp"], 23);
    EXPECT_EQ(db.get("SELECT box FROM word_progress WHERE word_id = 'w1'")["box"], 2);
    EXPECT_EQ(db.get("SELECT box FROM word_progress WHERE word_id = 'w2'")["box"], 1);
    const json items = db.all("SELECT payload FROM outbox WHERE type = 'words'");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(json::parse(items[0]["payload"].get<std::string>())["drill_date"], today);
  });
}

}  // namespace
}  // namespace kestrel::words
