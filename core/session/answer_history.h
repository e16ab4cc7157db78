// What other areas learn of the answers and the submitted sessions, read here
// because the session engine owns those tables: the figures the progress
// store shows, and the per-question tallies the bank keeps for selection.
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

}  // namespace kestrel::session
