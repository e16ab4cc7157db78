#include "core/store/salvage.h"

#include <sqlite3.h>

#include <string>

#include <SQLiteCpp/SQLiteCpp.h>

#include "core/runtime/log.h"

namespace kestrel::store {

namespace {

using json = nlohmann::json;

// Fixed column lists: the damaged file's own schema is not trusted to name them.
// The tables are read past their indexes, which may be what is damaged.
#define KESTREL_OUTBOX_COLUMNS "id, type, payload, attempts, last_error, next_at, created_at"
#define KESTREL_SESSION_COLUMNS                                                               \
  "id, type, subjects, status, question_ids, answers, flagged, current_index, time_limit, "   \
  "elapsed, started_at, submitted_at, study_date, correct, total, score400, by_subject, xp, " \
  "synced, label"
constexpr const char* kReadOutbox =
    "SELECT " KESTREL_OUTBOX_COLUMNS " FROM outbox NOT INDEXED ORDER BY rowid";
constexpr const char* kWriteOutbox =
    "INSERT OR REPLACE INTO outbox (" KESTREL_OUTBOX_COLUMNS ") VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr const char* kReadSessions =
    "SELECT " KESTREL_SESSION_COLUMNS " FROM sessions NOT INDEXED WHERE status = 'active'";
constexpr const char* kWriteSessions =
    "INSERT OR REPLACE INTO sessions (" KESTREL_SESSION_COLUMNS
    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
#undef KESTREL_OUTBOX_COLUMNS
#undef KESTREL_SESSION_COLUMNS
constexpr const char* kReadAccount = "SELECT value FROM meta NOT INDEXED WHERE key = 'account'";
constexpr const char* kWriteAccount = "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)";

json value(const SQLite::Column& column) {
  switch (column.getType()) {
    case SQLITE_INTEGER:
      return column.getInt64();
    case SQLITE_FLOAT:
      return column.getDouble();
    case SQLITE_NULL:
      return nullptr;
    default:
      return column.getString();
  }
}

// Rows of `sql` as value lists, up to the first failure.
std::vector<json> readRows(SQLite::Database& db, const char* sql, bool& whole) {
  std::vector<json> rows;
  try {
    SQLite::Statement statement(db, sql);
    const int columns = statement.getColumnCount();
    while (statement.executeStep()) {
      json row = json::array();
      for (int i = 0; i < columns; ++i) row.push_back(value(statement.getColumn(i)));
      rows.push_back(std::move(row));
    }
  } catch (const std::exception& e) {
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
    insert.clearBindings();
    int index = 1;
    for (const json& v : row) {
      if (v.is_null())
        insert.bind(index);
      else if (v.is_number_integer())
        insert.bind(index, v.get<std::int64_t>());
      else if (v.is_number_float())
        insert.bind(index, v.get<double>());
      else
        insert.bind(index, v.get<std::string>());
      ++index;
    }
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
  if (!account.empty() && account.front()[0].is_string()) salvage.account = account.front()[0];
  return salvage;
}

void carryOver(SQLite::Database& fresh, const Salvage& salvage) {
  SQLite::Transaction tx(fresh);
  insertAll(fresh, kWriteOutbox, salvage.outbox);
  insertAll(fresh, kWriteSessions, salvage.sessions);
  if (salvage.account.is_string())
    insertAll(fresh, kWriteAccount, {json::array({"account", salvage.account})});
  tx.commit();
}

}  // namespace kestrel::store
