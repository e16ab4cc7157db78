#include "core/session/answer_history.h"

#include "core/store/database.h"

namespace kestrel::session {

std::vector<RecordedAnswer> answersSince(store::Database& database, const std::string& since) {
  std::vector<RecordedAnswer> answers;
  if (!database.isOpen()) return answers;
  const auto rows = database.all(
      "SELECT question_id, subject, correct, created_at FROM attempts WHERE created_at >= ? "
      "ORDER BY created_at, id",
      {since});
  answers.reserve(rows.size());
  for (const auto& row : rows)
    answers.push_back({row["question_id"].get<std::string>(), row["subject"].get<std::string>(),
                       row["correct"].is_number() && row["correct"].get<int>() == 1,
                       row["created_at"].get<std::string>()});
  return answers;
}

}  // namespace kestrel::session
