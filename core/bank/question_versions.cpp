/*
 * Looks up subject, topic and version for a list of question ids and returns them keyed by id. An
 * id the table does not hold gets no entry, so callers must test for a missing key.
 */
#include "core/bank/question_versions.h"

#include <nlohmann/json.hpp>

#include "core/store/database.h"

namespace kestrel::bank {

std::map<std::string, QuestionVersion> versionsOf(store::Database& database,
                                                  const std::vector<std::string>& ids) {
  std::map<std::string, QuestionVersion> found;
  if (!database.isOpen() || ids.empty()) return found;
  // One statement for any number of ids: the list travels as one JSON value.
  const auto rows = database.all(
      "SELECT id, subject, topic, version FROM questions WHERE id IN "
      "(SELECT value FROM json_each(?))",
      {nlohmann::json(ids).dump()});
  for (const auto& row : rows) {
    QuestionVersion entry;
    entry.subject = row["subject"].get<std::string>();
    // A null topic stays nullopt, and a version that is not an integer keeps the struct's default
    // of 1.
    if (row["topic"].is_string()) entry.topic = row["topic"].get<std::string>();
    if (row["version"].is_number_integer()) entry.version = row["version"].get<std::int64_t>();
    found.emplace(row["id"].get<std::string>(), std::move(entry));
  }
  return found;
}

}  // namespace kestrel::bank
