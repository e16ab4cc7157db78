#include "core/bank/bank_tables.h"

namespace kestrel::bank {

store::TableSteps bankTables() {
  return {"bank",
          {
              R"sql(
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
)sql",
              // The mock's pick reads a subject's question ids without visiting the rows.
              R"sql(
DROP INDEX IF EXISTS q_subject;
CREATE INDEX IF NOT EXISTS q_subject ON questions (subject, id);
)sql",
              // What a selection needs of the answer history, one row per answered
              // question; the session engine fills it from its answers.
              R"sql(
CREATE TABLE IF NOT EXISTS question_stats (
  question_id TEXT PRIMARY KEY,
  seen INTEGER NOT NULL DEFAULT 0,
  correct INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
)sql",
          },
          2};
}

}  // namespace kestrel::bank
