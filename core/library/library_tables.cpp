/*
 * Declares the `library` table, created if absent; c must not be null, while version falls back to
 * 1.
 */
#include "core/library/library_tables.h"

namespace kestrel::library {

store::TableSteps libraryTables() {
  return {"library",
          {
              R"sql(
CREATE TABLE IF NOT EXISTS library (
  id TEXT PRIMARY KEY,
  type TEXT,
  subject TEXT,
  title TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  c TEXT NOT NULL
);
)sql",
          },
          1};
}

}  // namespace kestrel::library
