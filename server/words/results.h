// The word drill's records per student: delivered drill results and each
// word's review schedule. A result is counted once by its id, so the app's
// outbox can send it again safely.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "progress/progress.h"
#include "words/words.h"

namespace devserver {

// The students' word-drill records: delivered results and each word's schedule.
void createWordTables(SQLite::Database& db);

// The app's drill XP: a daily drill counts once per date.
int wordDrillXp(int correct);

// One delivered drill result, checked for shape.
struct WordResult {
  std::string id;
  std::optional<std::string> drillDate;  // absent for a review drill
  std::string studyDate, completedAt;
  int correct = 0, total = 0;
  std::vector<std::pair<std::string, bool>> answers;  // word id, answered right
};

// Reads a POST body; a missing field or a wrong type is a 400 naming it.
WordResult parseWordResult(const nlohmann::json& body);

// Records a result and moves the words' boxes. A replay of the same id answers
// as the first delivery did and changes nothing. Answers {id, status, xp,
// counted} or {id, status "rejected", xp 0, message}.
nlohmann::json recordWordResult(SQLite::Database& db, const Words& words, int64_t nowMs,
                                const std::string& user, const WordResult& result);

// Daily drills the server counts as finished, newest date first.
nlohmann::json completedDrills(SQLite::Database& db, const std::string& user);
// Students who finished the drill of this date.
int finishedCount(SQLite::Database& db, const std::string& date);
// Words in the student's schedule.
int scheduledCount(SQLite::Database& db, const std::string& user);
// {words, progress}: the scheduled words' records and their schedules.
nlohmann::json scheduledWords(SQLite::Database& db, const Words& words, const std::string& user);

// Study days and XP of the student's counted drills, for the account's progress.
std::vector<SessionFigures> wordDrillFigures(SQLite::Database& db, const std::string& user);

}  // namespace devserver
