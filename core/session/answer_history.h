// The student's answers as the session engine recorded them, for readers in
// other areas (the score forecast) that must not name the attempts table.
#pragma once

#include <string>
#include <vector>

namespace kestrel::store {
class Database;
}

namespace kestrel::session {

struct RecordedAnswer {
  std::string questionId;
  std::string subject;
  bool correct = false;
  std::string createdAt;  // the submit time, ISO 8601 in UTC
};

// Every answer submitted at or after `since` (ISO 8601 in UTC, compared as
// text), oldest first; empty while no database is open.
std::vector<RecordedAnswer> answersSince(store::Database& database, const std::string& since);

}  // namespace kestrel::session
