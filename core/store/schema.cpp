#include "core/store/schema.h"

#include <string>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace kestrel::store {

namespace {

// The store's own tables: small records of the database (the account), and
// the version each area's tables have reached.
constexpr const char* kStoreTables =
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS schema_areas (area TEXT PRIMARY KEY, version INTEGER NOT NULL)";

bool hasVersion(SQLite::Database& db, const std::string& area) {
  SQLite::Statement q(db, "SELECT 1 FROM schema_areas WHERE area = ?");
  q.bind(1, area);
  return q.executeStep();
}

void recordVersion(SQLite::Database& db, const std::string& area, int version) {
  SQLite::Statement record(db, "INSERT OR REPLACE INTO schema_areas (area, version) VALUES (?, ?)");
  record.bind(1, area);
  record.bind(2, version);
  record.exec();
}

// Where an area starts when the file predates per-area versions: a file at
// the last whole-file version holds the steps that version had; an older one
// runs every step, which is harmless because each step may run twice.
int startingVersion(SQLite::Database& db, const TableSteps& part, int wholeFile) {
  if (hasVersion(db, part.area)) return areaVersion(db, part.area);
  return wholeFile == kLastWholeFileVersion ? part.stepsInWholeFileVersion : 0;
}

}  // namespace

// A new SQLite file reports 0. A failed read also counts as 0, which makes migrate start from the
// first script.
int userVersion(SQLite::Database& db) {
  try {
    return db.execAndGet("PRAGMA user_version").getInt();
  } catch (const SQLite::Exception&) {
    return 0;
  }
}

int areaVersion(SQLite::Database& db, const std::string& area) {
  SQLite::Statement q(db, "SELECT version FROM schema_areas WHERE area = ?");
  q.bind(1, area);
  return q.executeStep() ? q.getColumn(0).getInt() : 0;
}

void migrate(SQLite::Database& db, const std::vector<TableSteps>& parts) {
  const int wholeFile = userVersion(db);
  if (wholeFile > kSchemaVersion) return;
  db.exec(kStoreTables);
  for (const TableSteps& part : parts) {
    const int total = static_cast<int>(part.steps.size());
    const int start = startingVersion(db, part, wholeFile);
    // Recorded even when no step runs, so the next open does not take the
    // file for an old one again.
    if (!hasVersion(db, part.area)) recordVersion(db, part.area, start);
    for (int version = start; version < total; ++version) {
      SQLite::Transaction tx(db);
      const Step& step = part.steps[static_cast<std::size_t>(version)];
      if (!step.sql.empty()) db.exec(step.sql);
      if (step.work) step.work(db);
      recordVersion(db, part.area, version + 1);
      tx.commit();
    }
  }
  // The version is a plain integer we produce, never outside input.
  if (wholeFile < kSchemaVersion)
    db.exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

}  // namespace kestrel::store
