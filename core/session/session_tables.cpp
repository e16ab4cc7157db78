/*
 * Describes the session area's tables as an ordered list of steps that Database::ownTables takes
 * in and migrate applies to a student's file. The first step creates attempts and sessions with
 * their indexes, the second widens one index, and the last is a function, countEarlierAnswers, in
 * place of SQL text.
 */
#include "core/session/session_tables.h"

#include "core/session/answer_history.h"

namespace kestrel::session {

store::TableSteps sessionTables() {
  // The second step drops a_topic before creating it because IF NOT EXISTS goes by the index name
  // alone: without the drop, the two-column index from the first step would stay as it is.
  return {"session",
          {
              R"sql(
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
)sql",
              // The progress figures group the answers in index order instead of sorting them.
              R"sql(
DROP INDEX IF EXISTS a_topic;
CREATE INDEX IF NOT EXISTS a_topic ON attempts (subject, topic, correct);
)sql",
              // The bank's question stats start from the answers already given.
              countEarlierAnswers,
          },
          2};
}

}  // namespace kestrel::session
