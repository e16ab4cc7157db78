/*
 * Reads the attempts and sessions tables and turns them into tallies, dates and plain records.
 * Grouping and summing happen in SQL; the code here only converts the rows, with integer() evening
 * out SQLite's number types. countEarlierAnswers() is the one that writes, and it works on the raw
 * SQLite connection instead of store::Database.
 */
#include "core/session/answer_history.h"

#include <algorithm>
#include <cmath>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "core/bank/question_stats.h"
#include "core/store/database.h"
#include "core/store/sql_values.h"

namespace kestrel::session {

namespace {

using json = nlohmann::json;

// TOTAL() always yields a floating-point value, so seven right answers arrive as 7.0 and become 7
// here. Null, text and non-finite numbers count as 0.
std::int64_t integer(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float() && std::isfinite(value.get<double>()))
    return static_cast<std::int64_t>(std::floor(value.get<double>()));
  return 0;
}

std::vector<std::string> dates(const json& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows)
    if (row["d"].is_string()) out.push_back(row["d"].get<std::string>());
  return out;
}

}  // namespace

// Attempts without a topic form one group per subject, returned with an empty `topic`.
std::vector<progress::AnswerTally> answerTallies(store::Database& db) {
  std::vector<progress::AnswerTally> out;
  for (const auto& row :
       db.all("SELECT subject, topic, COUNT(*) AS attempted, TOTAL(correct) AS correct"
              " FROM attempts GROUP BY subject, topic ORDER BY subject, topic")) {
    progress::AnswerTally tally{row["subject"].get<std::string>(), std::nullopt,
                                integer(row["attempted"]), integer(row["correct"])};
    if (row["topic"].is_string()) tally.topic = row["topic"].get<std::string>();
    out.push_back(std::move(tally));
  }
  return out;
}

// `fromDate` is included and compared as text, so it must have the same form as study_date. A day
// without answers gets no entry.
std::vector<progress::DayTally> answerDays(store::Database& db, const std::string& fromDate) {
  std::vector<progress::DayTally> out;
  for (const auto& row :
       db.all("SELECT study_date, COUNT(*) AS questions, TOTAL(correct) AS correct FROM attempts"
              " WHERE study_date >= ? GROUP BY study_date ORDER BY study_date",
              json::array({fromDate}))) {
    out.push_back(
        {row["study_date"].get<std::string>(), integer(row["questions"]), integer(row["correct"])});
  }
  return out;
}

progress::SessionFigures submittedSessions(store::Database& db, int recent) {
  progress::SessionFigures figures;
  figures.studyDates =
      dates(db.all("SELECT DISTINCT study_date AS d FROM sessions WHERE status = 'submitted'"
                   " AND study_date IS NOT NULL ORDER BY d"));
  figures.submitted =
      integer(db.get("SELECT COUNT(*) AS n FROM sessions WHERE status = 'submitted'")["n"]);
  // The limit has to cut off the oldest rows, so the query runs newest first and the list is
  // turned round afterwards. With sessions 1 to 5 and `recent` 3, the query gives 5, 4, 3 and the
  // caller gets 3, 4, 5. The rowid settles equal submit times.
  figures.recent = db.all(
      "SELECT id, type, study_date, correct, total FROM sessions WHERE status = 'submitted'"
      " ORDER BY submitted_at DESC, rowid DESC LIMIT ?",
      json::array({recent}));
  std::reverse(figures.recent.begin(), figures.recent.end());
  return figures;
}

// TOTAL() gives 0.0 over no rows, where SUM() would give null.
std::int64_t sessionsUnsentXp(store::Database& db) {
  return integer(
      db.get("SELECT TOTAL(xp) AS xp FROM sessions WHERE status = 'submitted'"
             " AND synced = 0")["xp"]);
}

void countEarlierAnswers(SQLite::Database& db) {
  SQLite::Statement read(db,
                         "SELECT question_id, COUNT(*), TOTAL(correct) FROM attempts"
                         " GROUP BY question_id");
  json tallies = json::array();
  while (read.executeStep()) {
    // Question id, answers given, answers right: the same triple that ExamStore::submit() builds
    // for bank::countAnswers().
    tallies.push_back({read.getColumn(0).getString(), read.getColumn(1).getInt64(),
                       static_cast<std::int64_t>(read.getColumn(2).getDouble())});
  }
  // Without earlier answers nothing is written at all.
  if (tallies.empty()) return;
  const store::SetEntry count = bank::countAnswers(std::move(tallies));
  SQLite::Statement write(db, count.statement);
  store::bindAll(write, count.values);
  write.exec();
}

// Answers with the same time come in order of id. Only a stored 1 counts as right; null or another
// number is wrong.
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
