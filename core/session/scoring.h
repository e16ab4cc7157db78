// How a session is scored, what it earns and how much time it used. Pure
// functions of the session's data, shared by submit, the results screen and
// the history.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::session {

using json = nlohmann::json;

struct SubjectScore {
  std::string subject;
  std::int64_t correct = 0;
  std::int64_t total = 0;
  std::int64_t score = 0;  // percentage 0 to 100, halves rounded up
};

struct ScoreRecord {
  std::int64_t correct = 0;
  std::int64_t wrong = 0;
  std::int64_t unanswered = 0;
  std::int64_t total = 0;
  // In the order each subject first occurs in the question list.
  std::vector<SubjectScore> bySubject;
  std::int64_t score400 = 0;
};

// Rounded percentage of `part` in `whole`, halves up; 0 when `whole` is 0.
std::int64_t roundedPercent(std::int64_t part, std::int64_t whole);

// `questions` is the ordered list of question records ({id, subject,
// correctIndex, ...}); `answers` maps question ids to the chosen option (null
// or absent: unanswered). Only the questions in the list are scored.
ScoreRecord scoreSession(const json& questions, const json& answers);

// {correct, wrong, unanswered, total, bySubject: {subject: {correct, total,
// score}}, subjectOrder: [subject...], score400}. A JSON object does not keep
// key order across the bridge, so the subjects' first-occurrence order travels
// alongside as `subjectOrder`.
json scoreJson(const ScoreRecord& score);
// The by_subject column: the same map as JSON text, keys in first-occurrence order.
std::string bySubjectText(const ScoreRecord& score);

// 50 + 2 per correct answer, and 30 more for a perfect session of at least 10 questions.
std::int64_t sessionXp(std::int64_t correct, std::int64_t total);

// Seconds from start to submit, rounded to the nearest second (never negative,
// even if the wall clock was set back), capped at a non-zero time limit.
std::int64_t timeUsed(std::chrono::system_clock::time_point startedAt,
                      std::chrono::system_clock::time_point submittedAt,
                      std::optional<std::int64_t> timeLimit);

}  // namespace kestrel::session
