#include "core/notebook/notebook_tables.h"

namespace kestrel::notebook {

store::TableSteps notebookTables() {
  // `version` is the question's version when it was missed: a revision of the
  // bank that changes or withdraws the question takes it out of the notebook.
  // `session_id` is the session that last sent it back to the first box (none
  // for a battle), so a results screen can say what that session added.
  return {"notebook",
          {
              R"sql(
CREATE TABLE IF NOT EXISTS mistakes (
  question_id TEXT PRIMARY KEY,
  subject TEXT NOT NULL,
  topic TEXT,
  version INTEGER NOT NULL,
  box INTEGER NOT NULL,
  due_on TEXT NOT NULL,
  added_on TEXT NOT NULL,
  wrong_count INTEGER NOT NULL DEFAULT 1,
  session_id TEXT
);
CREATE INDEX IF NOT EXISTS m_due ON mistakes (due_on);
CREATE INDEX IF NOT EXISTS m_session ON mistakes (session_id);
)sql",
          }};
}

}  // namespace kestrel::notebook
