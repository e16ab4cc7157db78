// Hands a test's database every area's tables, as the composition root's
// stores do when they are built, so a test that builds one store can still
// write the rows another area owns (an answer history for the progress
// figures, a queued item for the salvage), and the progress figures' sources
// as the composition root wires them.
#pragma once

#include "core/app/progress_sources.h"
#include "core/bank/bank_tables.h"
#include "core/library/library_tables.h"
#include "core/net/outbox_tables.h"
#include "core/notebook/notebook_tables.h"
#include "core/session/session_tables.h"
#include "core/store/database.h"
#include "core/words/word_tables.h"

namespace kestrel::testing {

inline std::vector<store::TableSteps> everyTable() {
  return {bank::bankTables(),         library::libraryTables(), net::outboxTables(),
          notebook::notebookTables(), session::sessionTables(), words::wordTables()};
}

inline void ownEveryTable(store::Database& db) {
  for (store::TableSteps& part : everyTable()) db.ownTables(std::move(part));
}

}  // namespace kestrel::testing
