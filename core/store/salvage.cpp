/*
 * Moves unsent work from a damaged database to a fresh one as JSON rows. salvageFrom runs fixed
 * SELECTs through readRows, which turns each row into a plain list of values, and carryOver
 * replays those lists through insertAll. Rows carry no column names, so a read statement and its
 * write statement must list the same columns in the same order.
 */
#include "core/store/salvage.h"

#include <string>

#include <SQLiteCpp/SQLiteCpp.h>

#include "core/runtime/log.h"
#include "core/store/sql_values.h"

namespace kestrel::store {

namespace {

using json = nlohmann::json;

// Fixed column lists: the damaged file's own schema is not trusted to name them.
// The tables are read past their indexes, which may be what is damaged.
constexpr const char* kReadOutbox =
    "SELECT id, type, payload, attempts, last_error, next_at, created_at "
    "FROM outbox NOT INDEXED ORDER BY rowid";
// Bound by position from a kReadOutbox row: id is value 1, created_at value 7. OR REPLACE lets a
// row with a key already present overwrite it instead of failing the whole carry-over.
constexpr const char* kWriteOutbox =
    "INSERT OR REPLACE INTO outbox (id, type, payload, attempts, last_error, next_at, created_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kReadSessions =
    "SELECT id, type, subjects, status, question_ids, answers, flagged, current_index, "
    "time_limit, elapsed, started_at, submitted_at, study_date, correct, total, score400, "
    "by_subject, xp, synced, label FROM sessions NOT INDEXED WHERE status = 'active'";
// The same twenty columns, in the same order, as kReadSessions.
constexpr const char* kWriteSessions =
    "INSERT OR REPLACE INTO sessions (id, type, subjects, status, question_ids, answers, flagged, "
    "current_index, time_limit, elapsed, started_at, submitted_at, study_date, correct, total, "
    "score400, by_subject, xp, synced, label) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kReadAccount = "SELECT value FROM meta NOT INDEXED WHERE key = 'account'";
constexpr const char* kWriteAccount = "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)";

// Rows of `sql` as value lists, up to the first failure.
std::vector<json> readRows(SQLite::Database& db, const char* sql, bool& whole) {
  std::vector<json> rows;
  try {
    // Prepared inside the try, so a missing table or column also ends as "no rows, not whole"
    // instead of an exception.
    SQLite::Statement statement(db, sql);
    const int columns = statement.getColumnCount();
    while (statement.executeStep()) {
      json row = json::array();
      for (int i = 0; i < columns; ++i) row.push_back(columnValue(statement.getColumn(i)));
      // Added only once all its columns were read, so a failure in mid-row leaves no short row
      // behind.
      rows.push_back(std::move(row));
    }
  } catch (const std::exception& e) {
    // Only ever lowered here, so one flag can be shared by several reads and stays false if one of
    // them failed.
    whole = false;
    runtime::logLine("db", std::string("could not read everything back: ") + e.what());
  }
  return rows;
}

void insertAll(SQLite::Database& db, const char* sql, const std::vector<json>& rows) {
  if (rows.empty()) return;
  SQLite::Statement insert(db, sql);
  for (const json& row : rows) {
    insert.reset();
    // bindAll binds texts without copying, so the previous row's pointers are dropped before the
    // next row is bound.
    insert.clearBindings();
    bindAll(insert, row);
    insert.exec();
  }
}

}  // namespace

Salvage salvageFrom(SQLite::Database& damaged) {
  Salvage salvage;
  salvage.outbox = readRows(damaged, kReadOutbox, salvage.whole);
  salvage.sessions = readRows(damaged, kReadSessions, salvage.whole);
  // The cached account is a convenience, not unsent work: losing it is not "some work lost".
  bool accountRead = true;
  const auto account = readRows(damaged, kReadAccount, accountRead);
  // Anything but text leaves the account null, and carryOver then writes no account row.
  if (!account.empty() && account.front()[0].is_string()) salvage.account = account.front()[0];
  return salvage;
}

void carryOver(SQLite::Database& fresh, const Salvage& salvage) {
  // Rolls back on destruction unless commit is reached, so a failing insert leaves none of the
  // rows in `fresh`.
  SQLite::Transaction tx(fresh);
  insertAll(fresh, kWriteOutbox, salvage.outbox);
  insertAll(fresh, kWriteSessions, salvage.sessions);
  if (salvage.account.is_string())
    insertAll(fresh, kWriteAccount, {json::array({"account", salvage.account})});
  tx.commit();
}

}  // namespace kestrel::store
