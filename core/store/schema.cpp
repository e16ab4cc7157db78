/*
 * Brings a student's database from whatever version it carries up to kSchemaVersion. The SQL
 * scripts sit in an array in version order, and SQLite's own user_version field records how many
 * have been applied. migrate reads that number, runs each script after it in its own transaction
 * and raises the number by one each time. Because a script can run twice, its statements are
 * written to leave finished work alone.
 */
#include "core/store/schema.h"

#include <string>

#include <SQLiteCpp/Transaction.h>

namespace kestrel::store {

namespace {

// IF NOT EXISTS on every statement lets the script run over a database that already has these
// tables without touching their rows. It also means that editing a column here has no effect on
// existing databases; such a change needs a new script at the end of the list.
constexpr const char* kScript1 = R"sql(
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT
);
CREATE TABLE IF NOT EXISTS questions (
  id TEXT PRIMARY KEY,
  subject TEXT NOT NULL,
  topic TEXT,
  year INTEGER,
  difficulty TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  n INTEGER NOT NULL DEFAULT 4,
  c TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS q_subject ON questions (subject);
CREATE INDEX IF NOT EXISTS q_subject_topic ON questions (subject, topic);
CREATE INDEX IF NOT EXISTS q_subject_year ON questions (subject, year);
CREATE TABLE IF NOT EXISTS library (
  id TEXT PRIMARY KEY,
  type TEXT,
  subject TEXT,
  title TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  c TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS attempts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  question_id TEXT NOT NULL,
  subject TEXT NOT NULL,
  topic TEXT,
  correct INTEGER NOT NULL,
  session_id TEXT,
  study_date TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS a_question ON attempts (question_id);
CREATE INDEX IF NOT EXISTS a_topic ON attempts (subject, topic);
CREATE INDEX IF NOT EXISTS a_session ON attempts (session_id);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY,
  type TEXT NOT NULL,
  subjects TEXT NOT NULL,
  status TEXT NOT NULL,
  question_ids TEXT NOT NULL,
  answers TEXT NOT NULL DEFAULT '{}',
  flagged TEXT NOT NULL DEFAULT '[]',
  current_index INTEGER NOT NULL DEFAULT 0,
  time_limit INTEGER,
  elapsed INTEGER NOT NULL DEFAULT 0,
  started_at TEXT NOT NULL,
  submitted_at TEXT,
  study_date TEXT,
  correct INTEGER,
  total INTEGER,
  score400 INTEGER,
  by_subject TEXT,
  xp INTEGER,
  synced INTEGER NOT NULL DEFAULT 0,
  label TEXT
);
CREATE INDEX IF NOT EXISTS s_status ON sessions (status, submitted_at);
CREATE TABLE IF NOT EXISTS outbox (
  id TEXT PRIMARY KEY,
  type TEXT NOT NULL,
  payload TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  next_at INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
)sql";

constexpr const char* kScript2 = R"sql(
CREATE TABLE IF NOT EXISTS words (
  id TEXT PRIMARY KEY,
  word TEXT NOT NULL,
  drill_date TEXT,
  data TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS w_date ON words (drill_date);
CREATE TABLE IF NOT EXISTS word_progress (
  word_id TEXT PRIMARY KEY,
  box INTEGER NOT NULL DEFAULT 1,
  due_on TEXT NOT NULL,
  correct INTEGER NOT NULL DEFAULT 0,
  wrong INTEGER NOT NULL DEFAULT 0,
  learned_on TEXT NOT NULL,
  updated_at TEXT
);
CREATE INDEX IF NOT EXISTS wp_due ON word_progress (due_on);
CREATE TABLE IF NOT EXISTS word_drills (
  date TEXT PRIMARY KEY,
  status TEXT NOT NULL,
  correct INTEGER,
  total INTEGER,
  xp INTEGER,
  study_date TEXT,
  completed_at TEXT,
  synced INTEGER NOT NULL DEFAULT 0
);
)sql";

// Two indexes widened to cover the statements that read them most: the mock's
// pick reads a subject's question ids without visiting the rows, and the
// progress figures group the answers in index order instead of sorting them.
// Same names and count, so writes keep their cost.
constexpr const char* kScript3 = R"sql(
DROP INDEX IF EXISTS q_subject;
CREATE INDEX IF NOT EXISTS q_subject ON questions (subject, id);
DROP INDEX IF EXISTS a_topic;
CREATE INDEX IF NOT EXISTS a_topic ON attempts (subject, topic, correct);
)sql";

// The index is the version a script starts from: kScripts[2] takes version 2 to 3. Order and
// position must therefore stay fixed once databases exist.
constexpr const char* kScripts[] = {kScript1, kScript2, kScript3};
// Adding a script without raising kSchemaVersion, or the reverse, stops the build. Otherwise
// migrate would skip the new script or read past the end of the array.
static_assert(std::size(kScripts) == kSchemaVersion);

}  // namespace

// A new SQLite file reports 0. A failed read also counts as 0, which makes migrate start from the
// first script.
int userVersion(SQLite::Database& db) {
  try {
    return db.execAndGet("PRAGMA user_version").getInt();
  } catch (const SQLite::Exception&) {
    return 0;
  }
}

void migrate(SQLite::Database& db) {
  // At version 1 this runs kScripts[1] and then kScripts[2]. At version 4 the condition is false
  // from the start, so a newer database is not touched.
  for (int version = userVersion(db); version < kSchemaVersion; ++version) {
    {
      // If exec throws, the destructor rolls the script back and the exception leaves the loop
      // before the version is raised. For script 3 this also means that an index cannot be dropped
      // without its replacement.
      SQLite::Transaction tx(db);
      db.exec(kScripts[version]);
      tx.commit();
    }
    // The version is a plain integer we produce, never outside input.
    db.exec("PRAGMA user_version = " + std::to_string(version + 1));
  }
}

}  // namespace kestrel::store
