/*
 * Runs migrate over real SQLite files in several states: new, at whole-file versions 1 to 3, newer
 * than this build, and with a step that fails. An old file is made backwards: it is migrated
 * fully, loses schema_areas and gets an old user_version, and the test then drops or narrows what
 * that version did not have. A second migration follows, and the tests compare table names, index
 * columns, rows and recorded versions. The area steps come from testing::everyTable(), so the
 * expected name sets here must change along with them.
 */
#include "core/store/schema.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

#include "core/testing/every_table.h"
#include "core/testing/test_support.h"

namespace kestrel::store {
namespace {

// Returned as a set, so comparisons do not depend on creation order. The filter drops the objects
// SQLite makes for itself, which no area declares.
std::set<std::string> names(SQLite::Database& db, const char* type) {
  SQLite::Statement q(db,
                      "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'");
  q.bind(1, type);
  std::set<std::string> out;
  while (q.executeStep()) out.insert(q.getColumn(0).getString());
  return out;
}

// What remains of kAllTables in the version 1 test: twelve tables, less schema_areas dropped by
// makeWholeFile, less the five the test drops, leaves six.
const std::set<std::string> kVersion1Tables = {"meta",     "questions", "library",
                                               "attempts", "sessions",  "outbox"};
// Compared for equality, so a table added to an area must be added here too, or the tests of a
// full upgrade fail.
const std::set<std::string> kAllTables = {
    "meta",   "schema_areas", "questions",     "library",     "attempts",       "sessions",
    "outbox", "words",        "word_progress", "word_drills", "question_stats", "mistakes"};
const std::set<std::string> kAllIndexes = {
    "q_subject", "q_subject_topic", "q_subject_year", "a_question", "a_topic",  "a_session",
    "s_status",  "w_date",          "wp_due",         "m_due",      "m_session"};

// Gives each test its own temporary directory and database path, so no file is carried from one
// test to the next.
class SchemaTest : public ::testing::Test {
 protected:
  void migrateAll(SQLite::Database& db) { migrate(db, testing::everyTable()); }
  // A file as a build before per-area versions left it at `version`.
  void makeWholeFile(SQLite::Database& db, int version) {
    // The full migration leaves the newest tables and indexes in place. Only the version
    // bookkeeping is turned back, so a test that needs an older layout has to undo the tables
    // itself.
    migrateAll(db);
    db.exec("DROP TABLE schema_areas; PRAGMA user_version = " + std::to_string(version));
  }

  // Declared before `file`, whose initializer reads its path.
  testing::TempDir dir;
  std::string file = (dir.path() / "db.sqlite").string();
};

TEST_F(SchemaTest, NewDatabaseGetsEveryTableAndIndexAndEachAreasLastVersion) {
  SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  migrateAll(db);
  EXPECT_EQ(names(db, "table"), kAllTables);
  EXPECT_EQ(names(db, "index"), kAllIndexes);  // primary-key autoindexes are "sqlite_*"
  EXPECT_EQ(userVersion(db), kSchemaVersion);
  for (const TableSteps& part : testing::everyTable())
    EXPECT_EQ(areaVersion(db, part.area), static_cast<int>(part.steps.size())) << part.area;
}

std::vector<std::string> indexColumns(SQLite::Database& db, const std::string& index) {
  SQLite::Statement q(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
  q.bind(1, index);
  std::vector<std::string> out;
  while (q.executeStep()) out.push_back(q.getColumn(0).getString());
  return out;
}

TEST_F(SchemaTest, Version2DatabaseGetsTheWidenedIndexesAndKeepsItsRows) {
  {
    // The inner block closes this connection before the upgrade, so the second one starts from
    // what is in the file.
    SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    makeWholeFile(db, 2);
    // Puts back the narrow forms of two indexes. Version 2 is not the last whole-file version, so
    // each area starts at step 0 and the steps that widen them run.
    db.exec(
        "DROP INDEX q_subject; CREATE INDEX q_subject ON questions (subject);"
        "DROP INDEX a_topic; CREATE INDEX a_topic ON attempts (subject, topic);"
        "INSERT INTO questions (id, subject, c) VALUES ('q1', 'physics', '{}');"
        "INSERT INTO attempts (question_id, subject, topic, correct, study_date, created_at)"
        " VALUES ('q1', 'physics', 'motion', 1, '2026-01-01', '2026-01-01T00:00:00.000Z');");
  }
  SQLite::Database db(file, SQLite::OPEN_READWRITE);
  migrateAll(db);
  EXPECT_EQ(userVersion(db), kSchemaVersion);
  EXPECT_EQ(names(db, "index"), kAllIndexes);
  EXPECT_EQ(indexColumns(db, "q_subject"), (std::vector<std::string>{"subject", "id"}));
  EXPECT_EQ(indexColumns(db, "a_topic"), (std::vector<std::string>{"subject", "topic", "correct"}));
  // One row went into each table before the upgrade and one must remain.
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM questions").getInt(), 1);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM attempts").getInt(), 1);
}

TEST_F(SchemaTest, Version1DatabaseGainsTheVocabularyTablesAndKeepsItsRows) {
  {
    SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    makeWholeFile(db, 1);
    db.exec(
        "DROP TABLE words; DROP TABLE word_progress; DROP TABLE word_drills;"
        "DROP TABLE question_stats; DROP TABLE mistakes;");
    db.exec("INSERT INTO meta (key, value) VALUES ('account', '{\"id\":1}')");
    // Checks the setup itself: if the file did not look like version 1, the checks after the
    // upgrade would prove nothing, so the test stops here.
    ASSERT_EQ(names(db, "table"), kVersion1Tables);
  }
  SQLite::Database db(file, SQLite::OPEN_READWRITE);
  migrateAll(db);
  EXPECT_EQ(names(db, "table"), kAllTables);
  // The store creates meta with IF NOT EXISTS, so an existing table and its account row are left
  // alone.
  EXPECT_EQ(db.execAndGet("SELECT value FROM meta WHERE key = 'account'").getString(),
            "{\"id\":1}");
  EXPECT_EQ(userVersion(db), kSchemaVersion);
}

// A file at the last whole-file version already holds the widened indexes:
// the upgrade records each area's version without rebuilding them (the
// narrow index left here would have been widened by a step that ran again).
TEST_F(SchemaTest, Version3DatabaseRecordsItsAreasWithoutRunningTheirStepsAgain) {
  SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  makeWholeFile(db, 3);
  db.exec("DROP INDEX q_subject; CREATE INDEX q_subject ON questions (subject)");
  migrateAll(db);
  EXPECT_EQ(indexColumns(db, "q_subject"), std::vector<std::string>{"subject"});
  EXPECT_EQ(areaVersion(db, "bank"), 3);  // only the question stats came after it
  EXPECT_EQ(userVersion(db), kSchemaVersion);
  // By now user_version is 4 and schema_areas has a row for each area, so the starting versions
  // come from those rows and not from the whole-file version.
  migrateAll(db);  // and the next open does not take it for an old file again
  EXPECT_EQ(indexColumns(db, "q_subject"), std::vector<std::string>{"subject"});
}

// A file from before the question stats gets them counted from its answers,
// with the answers and the stats in the same upgrade.
TEST_F(SchemaTest, UpgradedFileCountsItsEarlierAnswersIntoTheQuestionStats) {
  SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  makeWholeFile(db, 3);
  // At version 3 the bank area skips the steps that version already had, and the later one that
  // makes the stats table still runs. It finds three answers to q1, two of them correct, and one
  // wrong answer to q2.
  db.exec(
      "DROP TABLE question_stats;"
      "INSERT INTO attempts (question_id, subject, correct, study_date, created_at) VALUES"
      " ('q1', 'physics', 1, 'd', 't'), ('q1', 'physics', 0, 'd', 't'),"
      " ('q1', 'physics', 1, 'd', 't'), ('q2', 'physics', 0, 'd', 't')");
  migrateAll(db);
  SQLite::Statement stats(db, "SELECT question_id, seen, correct FROM question_stats ORDER BY 1");
  std::vector<std::string> rows;
  while (stats.executeStep())
    rows.push_back(stats.getColumn(0).getString() + ":" + stats.getColumn(1).getString() + ":" +
                   stats.getColumn(2).getString());
  // Each entry is question:seen:correct, so q1 gives 3 seen and 2 correct, q2 gives 1 and 0.
  EXPECT_EQ(rows, (std::vector<std::string>{"q1:3:2", "q2:1:0"}));
  migrateAll(db);  // counted once
  // Counting the same answers again on top would give 6.
  EXPECT_EQ(db.execAndGet("SELECT seen FROM question_stats WHERE question_id = 'q1'").getInt(), 3);
}

TEST_F(SchemaTest, AnAreaAddedLaterGetsItsTablesInAnExistingFile) {
  SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  migrateAll(db);
  db.exec("INSERT INTO questions (id, subject, c) VALUES ('q1', 'physics', '{}')");
  // The final 1 claims that a version 3 file already holds this step. This file is at version 4,
  // so the claim must not apply: the area starts at 0 and its table is made.
  const TableSteps later{"later", {"CREATE TABLE IF NOT EXISTS later_rows (x)"}, 1};
  migrate(db, {later});
  EXPECT_EQ(names(db, "table").count("later_rows"), 1u);
  EXPECT_EQ(areaVersion(db, "later"), 1);
  EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM questions").getInt(), 1);
}

TEST_F(SchemaTest, NewerDatabaseOrNewerAreaRunsNoStep) {
  {
    SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // One version above what this build knows. migrate returns before creating even its own meta
    // table, so `future` stays the only table.
    db.exec("CREATE TABLE future (x); PRAGMA user_version = " + std::to_string(kSchemaVersion + 1));
    migrateAll(db);
    EXPECT_EQ(names(db, "table"), std::set<std::string>{"future"});
    EXPECT_EQ(userVersion(db), kSchemaVersion + 1);
  }
  testing::TempDir other;
  SQLite::Database db((other.path() / "db.sqlite").string(),
                      SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  migrateAll(db);
  // Version 9 is past the last step of the words area, so its loop has nothing to run. The dropped
  // table shows it: a step that ran would have brought it back.
  db.exec("UPDATE schema_areas SET version = 9 WHERE area = 'words'; DROP TABLE word_drills");
  migrateAll(db);
  EXPECT_EQ(names(db, "table").count("word_drills"), 0u);
  EXPECT_EQ(areaVersion(db, "words"), 9);
}

TEST_F(SchemaTest, FailingStepRollsBackAndKeepsItsAreasVersion) {
  SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  // Brings the other areas to their last version first, so that only the words area, set back to 0
  // below, has steps to run.
  migrateAll(db);
  // A table squatting on an index name makes the words' step fail half way through.
  db.exec(
      "DROP TABLE word_drills; DROP TABLE words; DROP TABLE word_progress;"
      "CREATE TABLE wp_due (x); UPDATE schema_areas SET version = 0 WHERE area = 'words'");
  EXPECT_THROW(migrateAll(db), SQLite::Exception);
  // The version is recorded in the same transaction as the step, so the failure leaves it at 0 and
  // the next open tries the step again.
  EXPECT_EQ(areaVersion(db, "words"), 0);
  EXPECT_EQ(names(db, "table").count("words"), 0u);  // the whole step was rolled back
}

TEST_F(SchemaTest, NewSessionRowGetsEmptyAnswersAndFlags) {
  SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  migrateAll(db);
  // Leaves out answers, flagged, synced and current_index, so the values read back below are the
  // column defaults.
  db.exec(
      "INSERT INTO sessions (id, type, subjects, status, question_ids, started_at) "
      "VALUES ('s1', 'practice', '[]', 'active', '[]', '2026-01-01T00:00:00.000Z')");
  SQLite::Statement q(db, "SELECT answers, flagged, synced, current_index FROM sessions");
  ASSERT_TRUE(q.executeStep());
  EXPECT_EQ(q.getColumn(0).getString(), "{}");
  EXPECT_EQ(q.getColumn(1).getString(), "[]");
  EXPECT_EQ(q.getColumn(2).getInt(), 0);
  EXPECT_EQ(q.getColumn(3).getInt(), 0);
}

}  // namespace
}  // namespace kestrel::store
