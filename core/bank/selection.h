// The SQL that reads the question bank. Every outside value reaches SQLite as a
// bound parameter; the statement text is built from fixed fragments only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::store {
class Database;
}

namespace kestrel::bank {

using json = nlohmann::json;

// A member that is absent, null, empty or (for year) 0 is not applied.
struct QuestionFilter {
  std::string subject;
  std::optional<std::string> topic;
  std::vector<std::string> topics;
  std::optional<std::int64_t> year;
  std::optional<std::string> difficulty;
};

// From the page's {subject, topic, topics, year, difficulty}; `year` may be a
// number or numeric text. Throws std::invalid_argument for a missing subject or
// a member of the wrong kind.
QuestionFilter filterFromJson(const json& filter);

struct FilterClause {
  std::string sql;  // conditions on the columns of questions aliased "q", joined with AND
  json values = json::array();
};

FilterClause buildFilter(const QuestionFilter& filter);

enum class SelectionMode {
  // Unseen questions first in random order, then the answered ones by
  // ascending accuracy (ties random): favours the student's weakest questions.
  Practice,
  // Unseen first, then answered ones, random within each group.
  Mock,
};

// At most `limit` rows {id, subject, topic, year, difficulty, c}, as one statement.
json selectQuestions(store::Database& db, const QuestionFilter& filter, std::int64_t limit,
                     SelectionMode mode = SelectionMode::Practice);

// Rows of the given ids in the given order; ids no longer in the bank are
// dropped. Looked up in chunks of at most kIdChunk bound values.
inline constexpr std::size_t kIdChunk = 400;
json fetchQuestionsByIds(store::Database& db, const std::vector<std::string>& ids);

std::int64_t countQuestions(store::Database& db, const QuestionFilter& filter);
// {subject: count} over the whole bank.
json countsBySubject(store::Database& db);
// [{topic, count}] of the subject's topics, by topic id.
json topicCounts(store::Database& db, const std::string& subject);
// The subject's distinct years, newest first.
json distinctYears(store::Database& db, const std::string& subject);

}  // namespace kestrel::bank
