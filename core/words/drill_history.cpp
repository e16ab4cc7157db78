/*
 * Two read-only queries over the finished rows of word_drills: their distinct study dates, sorted,
 * and the XP still unsent.
 */
#include "core/words/drill_history.h"

#include "core/store/database.h"

namespace kestrel::words {

std::vector<std::string> drillStudyDates(store::Database& db) {
  std::vector<std::string> out;
  for (const auto& row :
       db.all("SELECT DISTINCT study_date AS d FROM word_drills WHERE status = 'done'"
              " AND study_date IS NOT NULL ORDER BY d")) {
    if (row["d"].is_string()) out.push_back(row["d"].get<std::string>());
  }
  return out;
}

std::int64_t drillsUnsentXp(store::Database& db) {
  const auto xp =
      db.get("SELECT TOTAL(xp) AS xp FROM word_drills WHERE status = 'done' AND synced = 0")["xp"];
  // TOTAL gives a floating-point sum, 0.0 when no row matches, so it is read as a double.
  return xp.is_number() ? static_cast<std::int64_t>(xp.get<double>()) : 0;
}

}  // namespace kestrel::words
