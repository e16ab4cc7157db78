// What a damaged database still yields of the student's unsent work, read
// before the file is set aside and written into the fresh one: every outbox
// item (answers, setup, word results and reports the server has not had yet),
// the session still being sat, and the cached account, so a student whose file
// broke stays signed in offline. The bank, the history and the rest come back
// from the server. Reading stops at the first damaged page of a table; what
// was read before it is kept.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

namespace SQLite {
class Database;
}

namespace kestrel::store {

struct Salvage {
  std::vector<nlohmann::json> outbox;    // rows as value lists, columns as in the insert
  std::vector<nlohmann::json> sessions;  // the active session(s)
  nlohmann::json account;                // the meta "account" text, or null
  // False when a table could not be read to its end (some work may be lost).
  bool whole = true;
};

// Never throws: a table that cannot be read at all yields nothing.
Salvage salvageFrom(SQLite::Database& damaged);

// Writes what was salvaged into `fresh` in one transaction.
void carryOver(SQLite::Database& fresh, const Salvage& salvage);

}  // namespace kestrel::store
