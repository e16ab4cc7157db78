/*
 * Reads question difficulties out of the questions table as plain maps, either for a list of ids
 * or as counts within one subject. Both functions return an empty map when no database is open,
 * leave out questions whose difficulty is NULL, and keep no state between calls.
 */
#include "core/bank/question_difficulty.h"

#include <nlohmann/json.hpp>

#include "core/store/database.h"

namespace kestrel::bank {

std::map<std::string, std::string> difficultiesOf(store::Database& database,
                                                  const std::vector<std::string>& ids) {
  std::map<std::string, std::string> found;
  if (!database.isOpen() || ids.empty()) return found;
  // One statement for any number of ids: the list travels as one JSON value.
  const auto rows = database.all(
      "SELECT id, difficulty FROM questions WHERE difficulty IS NOT NULL AND id IN "
      "(SELECT value FROM json_each(?))",
      {nlohmann::json(ids).dump()});
  // IN only tests membership, so an id repeated in the list doesn't add a second row, and an id
  // without a match is simply absent.
  for (const auto& row : rows)
    found.emplace(row["id"].get<std::string>(), row["difficulty"].get<std::string>());
  return found;
}

std::map<std::string, long long> difficultyCounts(store::Database& database,
                                                  const std::string& subject) {
  std::map<std::string, long long> counts;
  if (!database.isOpen()) return counts;
  const auto rows = database.all(
      "SELECT difficulty, COUNT(*) AS n FROM questions WHERE subject = ? AND difficulty IS NOT "
      "NULL GROUP BY difficulty",
      {subject});
  for (const auto& row : rows)
    counts.emplace(row["difficulty"].get<std::string>(), row["n"].get<long long>());
  return counts;
}

}  // namespace kestrel::bank
