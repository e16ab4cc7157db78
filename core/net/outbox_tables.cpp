#include "core/net/outbox_tables.h"

namespace kestrel::net {

store::TableSteps outboxTables() {
  return {"outbox",
          {
              R"sql(
CREATE TABLE IF NOT EXISTS outbox (
  id TEXT PRIMARY KEY,
  type TEXT NOT NULL,
  payload TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  next_at INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
)sql",
          },
          1};
}

}  // namespace kestrel::net
