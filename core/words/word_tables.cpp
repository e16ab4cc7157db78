/*
 * Supplies the SQL that creates the three word tables and their two date indexes. Each statement
 * says IF NOT EXISTS, so a file that already has a table keeps it as it is: a column edited in
 * this text reaches only newly created tables.
 */
#include "core/words/word_tables.h"

namespace kestrel::words {

store::TableSteps wordTables() {
  return {"words",
          {
              R"sql(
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
)sql",
          },
          1};
}

}  // namespace kestrel::words
