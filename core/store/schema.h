// The per-student database's schema: one script per version, each written so
// that running it twice changes nothing.
#pragma once

#include <SQLiteCpp/Database.h>

namespace kestrel::store {

inline constexpr int kSchemaVersion = 3;

// Brings the database up to kSchemaVersion. Each script runs as one
// transaction and the version is set after it, so an interruption between the
// two only makes the next open run that harmless script again. A database of a
// newer version is left as it is. Throws the database's error when a script fails.
void migrate(SQLite::Database& db);

int userVersion(SQLite::Database& db);

}  // namespace kestrel::store
