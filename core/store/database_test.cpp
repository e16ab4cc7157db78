/*
 * Runs Database against real SQLite files in a temporary folder, with time moved by hand so that
 * the delayed save can be checked to the millisecond. The fixture holds one closed Database with
 * its tables handed over, and a test opens it for a user id, writes, advances the time and
 * compares saveCount() or the rows read back. The later tests damage a file or kill a process,
 * then check what a fresh connection still finds.
 */
#include "core/store/database.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include <SQLiteCpp/SQLiteCpp.h>
#include <boost/asio/io_context.hpp>

#include "core/runtime/clock.h"
#include "core/runtime/timers.h"
#include "core/store/schema.h"
#include "core/testing/damaged_file.h"
#include "core/testing/every_table.h"
#include "core/testing/manual_timers.h"
#include "core/testing/test_support.h"

namespace kestrel::store {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class DatabaseTest : public ::testing::Test {
 protected:
  // The tables are handed over before a test calls open(), because openFile() migrates with
  // whatever steps are held at that moment.
  DatabaseTest() { testing::ownEveryTable(db); }

  void advance(std::chrono::milliseconds by) { timers.advance(by); }

  // The order of these members matters: db keeps references to clock and timers and is destroyed
  // first, so its destructor can still close the file while they and the folder exist.
  testing::TempDir dir;
  boost::asio::io_context io;
  testing::TestClock clock{runtime::Clock::TimePoint{} + 1'700'000'000s};
  testing::ManualTimers timers{io, &clock};
  Database db{io.get_executor(), timers, clock, dir.path() / "db"};
};

TEST(DatabaseName, KeepsOnlyAsciiLettersAndDigits) {
  // The slash, dots and space of "../x y.Z" are dropped, so an id cannot point outside the
  // database folder. In UTF-8 both bytes of é are above 127, outside the three ranges nameFor()
  // accepts, which leaves only the 9.
  const std::pair<std::string, std::string> cases[] = {
      {"42", "ks_42"}, {"a1-b2", "ks_a1b2"}, {"../x y.Z", "ks_xyZ"}, {"é9", "ks_9"}};
  for (const auto& [id, name] : cases) EXPECT_EQ(Database::nameFor(id), name) << id;
}

TEST_F(DatabaseTest, RefusesWorkWhileClosedAndAnEmptyUser) {
  EXPECT_FALSE(db.isOpen());
  EXPECT_FALSE(db.userId().has_value());
  try {
    db.open("");
    FAIL() << "open without a user id succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "db.open: userId required");
  }
  // Even the empty runSet throws, because it asks for the connection before it looks at the
  // entries. The error is not an SQLite::Exception, so recovering() lets it through instead of
  // treating it as damage.
  for (auto call : std::vector<std::function<void()>>{
           [&] { db.all("SELECT 1"); }, [&] { db.get("SELECT 1"); },
           [&] { db.run("DELETE FROM meta"); }, [&] { db.runSet({}); },
           [&] { db.getMeta("account"); }, [&] { db.setMeta("account", 1); }}) {
    try {
      call();
      ADD_FAILURE() << "call on a closed database succeeded";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Database is not open");
    }
  }
}

TEST_F(DatabaseTest, OpenCreatesTheStudentsFileInWalModeAndMigrates) {
  db.open("u-42");
  EXPECT_TRUE(db.isOpen());
  EXPECT_EQ(db.userId(), "u-42");
  EXPECT_TRUE(fs::exists(dir.path() / "db" / "ks_u42SQLite.db"));
  EXPECT_EQ(db.get("PRAGMA journal_mode")["journal_mode"], "wal");
  EXPECT_EQ(db.get("PRAGMA user_version")["user_version"], kSchemaVersion);
}

TEST_F(DatabaseTest, RowsCarryTypedValuesAndValuesAreBoundNeverSpliced) {
  db.open("1");
  // Pasted into the SQL text, this id would end the string literal and drop meta. Bound as a value
  // it comes back unchanged, and the later SELECT on meta shows that the table is still there.
  const std::string hostile = "x'); DROP TABLE meta; --";
  db.run("INSERT INTO questions (id, subject, year, c) VALUES (?, ?, ?, ?)",
         {hostile, "english", 2019, "{}"});
  auto row = db.get("SELECT id, subject, year, topic, 1.5 AS ratio FROM questions");
  EXPECT_EQ(row["id"], hostile);
  EXPECT_EQ(row["year"], 2019);
  EXPECT_TRUE(row["topic"].is_null());
  EXPECT_EQ(row["ratio"], 1.5);
  EXPECT_TRUE(db.get("SELECT * FROM questions WHERE id = ?", {"none"}).is_null());
  EXPECT_EQ(db.all("SELECT * FROM meta"), json::array());
  // A JSON object has no column type to bind to, so the write is refused before the statement runs
  // and the open transaction is never committed.
  EXPECT_THROW(db.run("INSERT INTO meta (key, value) VALUES (?, ?)", {"k", {{"a", 1}}}),
               std::invalid_argument);
}

TEST_F(DatabaseTest, CommittedWritesAreOnDiskBeforeAnySave) {
  db.open("7");
  db.setMeta("account", {{"user", {{"id", 7}}}});
  // open() and setMeta() have each scheduled a save, but the time has not moved, so no checkpoint
  // has run and the commit can only be found through the WAL.
  ASSERT_EQ(db.saveCount(), 0u);
  // A second, independent connection (as after a crash) sees the commit.
  SQLite::Database other((dir.path() / "db" / "ks_7SQLite.db").string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(other.execAndGet("SELECT value FROM meta WHERE key = 'account'").getString(),
            R"({"user":{"id":7}})");
}

TEST_F(DatabaseTest, RunSetIsAllOrNothingAndAnEmptySetSchedulesNoSave) {
  db.open("1");
  // Lets the save scheduled by open() run first, so that the count taken next changes only through
  // what the test does.
  advance(1s);
  const auto saves = db.saveCount();
  // The first insert succeeds, but preparing the second fails and the exception leaves runSet()
  // before the commit, so the transaction rolls back. A missing table is not damage, so nothing is
  // replaced, and scheduleSave() is not reached.
  EXPECT_THROW(db.runSet({{"INSERT INTO meta (key, value) VALUES (?, ?)", {"a", "1"}},
                          {"INSERT INTO nowhere VALUES (1)", json::array()}}),
               SQLite::Exception);
  EXPECT_TRUE(db.all("SELECT * FROM meta").empty());
  db.runSet({});
  advance(2s);
  EXPECT_EQ(db.saveCount(), saves);  // neither the failed nor the empty set saved
}

TEST_F(DatabaseTest, ABurstOfWritesCostsOneSave800msAfterTheLast) {
  db.open("1");
  advance(1s);
  const auto saves = db.saveCount();
  // The burst lasts 1000 ms, longer than the 800 ms delay. If a write did not restart the wait, a
  // save would fall inside the loop. The last write comes at 900 ms and the loop ends 100 ms after
  // it, so 699 ms more makes 799.
  for (int i = 0; i < 10; ++i) {
    db.setMeta("k" + std::to_string(i), i);
    advance(100ms);
  }
  advance(699ms);  // 799 ms after the last write
  EXPECT_EQ(db.saveCount(), saves);
  advance(1ms);
  EXPECT_EQ(db.saveCount(), saves + 1);
  advance(5s);
  EXPECT_EQ(db.saveCount(), saves + 1);
}

TEST_F(DatabaseTest, FlushSavesAtOnceAndReplacesThePendingSave) {
  db.open("1");
  advance(1s);
  const auto saves = db.saveCount();
  db.setMeta("a", 1);
  advance(300ms);
  db.flush();  // e.g. the window was hidden
  EXPECT_EQ(db.saveCount(), saves + 1);
  // Goes well past the moment the save from setMeta() was due, 500 ms after the flush. Its
  // coroutine still wakes, but flush() has made its ticket invalid, so the count stays the same.
  advance(2s);
  EXPECT_EQ(db.saveCount(), saves + 1);
}

TEST_F(DatabaseTest, OpeningTheSameUserAgainIsANoOp) {
  db.open("1");
  advance(1s);
  const auto saves = db.saveCount();
  db.setMeta("a", 1);
  db.open("1");
  advance(799ms);
  EXPECT_EQ(db.saveCount(), saves);  // not closed (which would have saved) nor re-migrated
  EXPECT_EQ(db.getMeta("a"), 1);
}

TEST_F(DatabaseTest, SwitchingUsersSavesTheFirstAndKeepsItsData) {
  db.open("alice");
  db.setMeta("account", "alice's");
  const auto saves = db.saveCount();
  // Opening another user closes the first database, and close() flushes at once. The count
  // therefore rises without any time passing, while the save scheduled for bob is still waiting.
  db.open("bob");
  EXPECT_EQ(db.saveCount(), saves + 1);
  EXPECT_EQ(db.userId(), "bob");
  EXPECT_TRUE(db.getMeta("account").is_null());
  db.close();
  EXPECT_FALSE(db.isOpen());
  db.open("alice");
  EXPECT_EQ(db.getMeta("account"), "alice's");
}

TEST_F(DatabaseTest, GetMetaFallsBackOnMissingOrInvalidJson) {
  db.open("1");
  // Written with run() because setMeta() dumps a JSON value and could not store text that fails to
  // parse.
  db.run("INSERT INTO meta (key, value) VALUES ('broken', '{not json')");
  EXPECT_EQ(db.getMeta("broken", "fallback"), "fallback");
  EXPECT_TRUE(db.getMeta("missing").is_null());
  db.setMeta("list", {1, 2});
  db.setMeta("list", {3});
  EXPECT_EQ(db.getMeta("list"), json({3}));
}

TEST_F(DatabaseTest, DestroyRemovesTheFileAndItsCompanions) {
  db.open("1");
  db.setMeta("a", 1);
  const fs::path file = db.fileFor("1");
  // The user is the one signed in, so destroy() closes the connection before it removes the files.
  // For an id without files, the removal reports through an error code and does not throw.
  db.destroy("1");
  EXPECT_FALSE(db.isOpen());
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(file.string() + suffix));
  EXPECT_NO_THROW(db.destroy("never-existed"));
  db.open("1");
  EXPECT_TRUE(db.getMeta("a").is_null());
}

// Counts how often the file was set aside. A companion moved with it is named like
// "x.db-wal.damaged-...", which does not match the prefix "x.db.damaged-", so one replacement
// counts as one however many companions there were.
int setAside(const fs::path& file) {
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().starts_with(file.filename().string() + ".damaged-"))
      ++kept;
  }
  return kept;
}

TEST_F(DatabaseTest, ADamagedFileIsKeptAsideAndAFreshDatabaseStarts) {
  int replaced = 0;
  db.onReplaced([&] { ++replaced; });
  const fs::path file = db.fileFor("9");
  // open() would create this folder itself, but the broken file has to be in place before that.
  fs::create_directories(file.parent_path());
  // Two pages' worth of the letter x carry no SQLite header, so the damage shows while opening and
  // not at a later statement.
  std::ofstream(file, std::ios::binary) << std::string(8192, 'x');
  ASSERT_NO_THROW(db.open("9"));
  EXPECT_EQ(db.get("PRAGMA user_version")["user_version"], kSchemaVersion);
  EXPECT_EQ(setAside(file), 1);
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(db.takeNotice(), json({{"kept", 0}, {"lostSome", true}}))
      << "nothing could be read back, and the student is told so";
  EXPECT_TRUE(db.takeNotice().is_null()) << "told once";
}

// A student's file with a bank of several hundred pages, unsent work and history.
void fillStudentFile(Database& db) {
  std::vector<SetEntry> bank;
  // The first letter of c cycles through the alphabet, so 116 of the 3000 rows start with "a". A
  // count of 0 after the damage therefore proves that the query ran on the fresh database.
  for (int i = 0; i < 3000; ++i)
    bank.push_back({"INSERT INTO questions (id, subject, c) VALUES (?, 'physics', ?)",
                    {"q-" + std::to_string(i), std::string(300, 'a' + i % 26)}});
  db.runSet(bank);
  for (int i = 0; i < 3; ++i)
    db.run(
        "INSERT INTO outbox (id, type, payload, attempts, next_at, created_at) "
        "VALUES (?, 'session', ?, 2, 5, ?)",
        {"session:s" + std::to_string(i), R"({"answers":{"q-1":2}})",
         "2026-12-15T00:00:0" + std::to_string(i) + ".000Z"});
  // This session is still active and must be carried over, while the one after it is submitted and
  // synced, so it must not be.
  db.run(
      "INSERT INTO sessions (id, type, subjects, status, question_ids, answers, current_index, "
      "time_limit, started_at) VALUES ('live', 'mock', '[\"physics\"]', 'active', "
      "'[\"q-1\",\"q-2\"]', '{\"q-1\":3}', 1, 7200, '2026-12-15T09:00:00.000Z')");
  db.run(
      "INSERT INTO sessions (id, type, subjects, status, question_ids, started_at, synced) "
      "VALUES ('old', 'practice', '[]', 'submitted', '[]', '2026-12-01T09:00:00.000Z', 1)");
  db.setMeta("account", {{"user", {{"id", "7"}}}});
  db.setMeta("bank_state", {{"subjects", {{"physics", {{"complete", true}}}}}});
}

TEST_F(DatabaseTest, InteriorDamageFoundByAStatementIsReplacedWithTheUnsentWorkCarriedOver) {
  struct Case {
    const char* damaged;    // the table whose page is overwritten
    const char* statement;  // the first statement to read it
    json rowsAfter;         // what that statement answers on the fresh database
    json notice;
    long long outboxAfter;
  };
  // In the first case the three outbox items and the live session give kept 4. In the second the
  // outbox itself cannot be read, which leaves the session alone, kept 1, and sets lostSome. The
  // LIKE on c makes the first query read the rows, where a bare count could be answered from an
  // index.
  const Case cases[] = {
      {"questions",
       "SELECT COUNT(*) AS n FROM questions WHERE c LIKE 'a%'",
       {{{"n", 0}}},
       {{"kept", 4}, {"lostSome", false}},
       3},
      {"outbox", "SELECT payload FROM outbox", json::array(), {{"kept", 1}, {"lostSome", true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damaged);
    // Each case has its own folder and Database, so files set aside, hooks and notices from one do
    // not count in the next.
    testing::TempDir folder;
    Database student(io.get_executor(), timers, clock, folder.path() / "db");
    testing::ownEveryTable(student);
    int replaced = 0;
    student.onReplaced([&] { ++replaced; });
    student.open("7");
    fillStudentFile(student);
    // Closing checkpoints the WAL into the main file and drops the connection with its cached
    // pages. Otherwise a sound copy of the damaged page could still be read from either.
    student.close();
    const fs::path file = student.fileFor("7");
    testing::damageTable(file, c.damaged);

    student.open("7");  // the header is sound: opening finds nothing
    EXPECT_EQ(replaced, 0);
    json rows;
    ASSERT_NO_THROW(rows = student.all(c.statement)) << "the statement runs on the fresh file";
    EXPECT_EQ(rows, c.rowsAfter);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(setAside(file), 1);
    EXPECT_EQ(student.takeNotice(), c.notice);

    EXPECT_EQ(student.get("SELECT COUNT(*) AS n FROM outbox")["n"], c.outboxAfter);
    if (c.outboxAfter > 0) {
      // The attempts and next_at values show that an item keeps its retry state, not only its
      // payload.
      const json item = student.get("SELECT * FROM outbox WHERE id = 'session:s1'");
      EXPECT_EQ(item["payload"], R"({"answers":{"q-1":2}})");
      EXPECT_EQ(item["attempts"], 2);
      EXPECT_EQ(item["next_at"], 5);
    }
    const json live = student.get("SELECT * FROM sessions WHERE id = 'live'");
    ASSERT_FALSE(live.is_null()) << "the session being sat is kept";
    EXPECT_EQ(live["answers"], R"({"q-1":3})");
    EXPECT_EQ(live["current_index"], 1);
    EXPECT_EQ(live["time_limit"], 7200);
    EXPECT_TRUE(student.get("SELECT id FROM sessions WHERE id = 'old'").is_null());
    EXPECT_EQ(student.getMeta("account"), json({{"user", {{"id", "7"}}}}));
    EXPECT_TRUE(student.getMeta("bank_state").is_null()) << "the bank downloads again";
    EXPECT_EQ(student.get("PRAGMA integrity_check")["integrity_check"], "ok");
  }
}

TEST_F(DatabaseTest, EveryCommittedWriteSurvivesAProcessKilledBeforeAnySave) {
  const fs::path dbDir = dir.path() / "db";
  // The fixture's db is still closed here, so no SQLite connection is carried across the fork.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child commits a burst and dies at once: no flush, no close, no destructors.
    boost::asio::io_context childIo;
    // These timers are never advanced, so the save scheduled by the writes cannot run before the
    // kill.
    testing::ManualTimers childTimers{childIo};
    Database childDb(childIo.get_executor(), childTimers, clock, dbDir);
    testing::ownEveryTable(childDb);
    childDb.open("crash");
    for (int i = 0; i < 200; ++i) {
      childDb.run("INSERT INTO outbox (id, type, payload, created_at) VALUES (?, 'flag', '{}', ?)",
                  {"item-" + std::to_string(i), "2026-12-15T00:00:00.000Z"});
    }
    std::raise(SIGKILL);
    _exit(1);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Makes sure the child died from its own signal and did not leave early through an error or
  // _exit, which would make the count below meaningless.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The parent's first open of this file has to recover the 200 commits from what the child left
  // on disk, WAL included.
  db.open("crash");
  EXPECT_EQ(db.get("SELECT COUNT(*) AS n FROM outbox")["n"], 200);
}

}  // namespace
}  // namespace kestrel::store
