// The per-student database's schema, assembled from the areas that own its
// tables. Each area hands the database its own steps (as it hands the outbox
// its kinds), so a table is declared beside the code that reads and writes it
// and no other area needs to know its columns.
//
// Every step is written so that running it twice changes nothing, and each
// step commits together with the record of its area's version, so an
// interruption can only make the next open run nothing or the whole step.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

namespace kestrel::store {

// Databases written before the areas owned their tables carry one whole-file
// version (1 to 3); once the areas' versions are recorded the file says 4, so
// an older build that knows only whole-file scripts leaves it alone.
inline constexpr int kSchemaVersion = 4;
inline constexpr int kLastWholeFileVersion = 3;

// One migration step: SQL, or work that needs more than one area's SQL (a
// table of one area filled from another's rows, each read and written through
// its owner's functions). Both run in the step's transaction.
struct Step {
  Step(const char* text) : sql(text) {}                // NOLINT: steps are written as text
  Step(std::string text) : sql(std::move(text)) {}     // NOLINT
  Step(void (*run)(SQLite::Database&)) : work(run) {}  // NOLINT
  Step(std::function<void(SQLite::Database&)> run) : work(std::move(run)) {}  // NOLINT
  std::string sql;
  std::function<void(SQLite::Database&)> work;
};

struct TableSteps {
  // The owning area's name, unique per database: "bank", "session", ...
  std::string area;
  // The area's migration steps in order; step n brings the area to version n + 1.
  std::vector<Step> steps;
  // How many of `steps` a database at whole-file version 3 already has, so an
  // upgrade does not rebuild indexes it already holds.
  int stepsInWholeFileVersion = 0;
};

// Brings every area of `parts` up to its last step, each step in its own
// transaction with its area's recorded version. An area recorded as newer
// than its steps is left as it is, as is a database whose whole-file version
// is newer than this build knows. Throws the database's error when a step fails.
void migrate(SQLite::Database& db, const std::vector<TableSteps>& parts);

int userVersion(SQLite::Database& db);
// The version recorded for `area`, or 0 before its first step.
int areaVersion(SQLite::Database& db, const std::string& area);

}  // namespace kestrel::store
