// The one session the exam store holds: its questions, the student's answers
// and marks, and (once submitted) its score.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/session/scoring.h"

namespace kestrel::session {

using json = nlohmann::json;

struct SessionType {
  const char* id;
  const char* label;
  std::optional<std::int64_t> timeLimit;  // seconds; none: untimed
  int englishCount;                       // questions of English per session
  int defaultCount;                       // questions of any other subject
};

// "mock", "practice", "weak-areas", "challenge".
extern const SessionType SESSION_TYPES[4];
// {type: {label, timeLimit, questionsPerSubject}} as the page reads it; a
// per-subject count is a number, or {english, default} when English differs.
json sessionTypesJson();
// The row of `id`; nullptr for a type that is not in the table.
const SessionType* findSessionType(const std::string& id);
// The type the server knows: the four types stay, anything else is "practice".
std::string wireType(const std::string& type);

struct Session {
  std::string id;
  std::string type;
  std::vector<std::string> subjects;
  std::optional<std::string> label;
  json questions = json::array();  // question records, in session order
  json answers = json::object();   // question id -> option index
  std::vector<std::string> flagged;
  std::int64_t currentIndex = 0;
  std::optional<std::int64_t> timeLimit;
  std::string startedAt;
  std::string status = "active";
  std::optional<std::string> submittedAt;
  std::optional<ScoreRecord> result;
  // Read back from the row when a submitted session is loaded for the results screen.
  bool loaded = false;
  std::optional<std::int64_t> elapsed;
  std::optional<std::int64_t> xp;
  std::int64_t synced = 0;

  bool active() const { return status == "active"; }
  std::int64_t answeredCount() const;
  bool isFlagged(const std::string& questionId) const;
  std::vector<std::string> questionIds() const;
  // Milliseconds since the epoch when a non-zero time limit runs out; none otherwise.
  std::optional<std::int64_t> deadline() const;
};

// The record as the page reads it; without `questions` when `withQuestions` is false.
json sessionJson(const Session& session, bool withQuestions = true);

}  // namespace kestrel::session
