// What other areas learn of the answers and the submitted sessions, read here
// because the session engine owns those tables: the figures the progress
// store shows, the per-question tallies the bank keeps for selection, and the
// answers themselves for the score forecast.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/progress/progress_sources.h"

namespace SQLite {
class Database;
}

namespace kestrel::store {
class Database;
}

namespace kestrel::session {

// Every answer grouped by subject and topic, in that order. a_topic covers
// (subject, topic, correct): the groups come out of the index in order, with
// no sort and no visit to the rows.
std::vector<progress::AnswerTally> answerTallies(store::Database& db);
std::vector<progress::DayTally> answerDays(store::Database& db, const std::string& fromDate);
progress::SessionFigures submittedSessions(store::Database& db, int recent);
std::int64_t sessionsUnsentXp(store::Database& db);

// The step that counts a file's earlier answers into the bank's question
// stats, once, when the stats first appear.
void countEarlierAnswers(SQLite::Database& db);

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
