// What the progress figures are made of, asked of the areas that keep it: the
// session engine owns the answers and the sessions, the words area its daily
// drills. Progress reads none of their tables itself; the composition root
// hands it these functions, so the session and words areas may keep calling
// progress without progress standing on them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::progress {

// The answers of one subject and topic (no topic: the subject's untopicked ones).
struct AnswerTally {
  std::string subject;
  std::optional<std::string> topic;
  std::int64_t attempted = 0;
  std::int64_t correct = 0;
};

// The answers given on one study day.
struct DayTally {
  std::string studyDate;
  std::int64_t questions = 0;
  std::int64_t correct = 0;
};

// What the submitted sessions add to the figures.
struct SessionFigures {
  std::vector<std::string> studyDates;  // distinct, in order
  std::int64_t submitted = 0;
  // Up to `recent` newest {id, type, study_date, correct, total}, oldest first.
  nlohmann::json recent = nlohmann::json::array();
};

struct ProgressSources {
  // Every answer grouped by subject, then topic, in that order.
  std::function<std::vector<AnswerTally>()> answers;
  // The days from `fromDate` on that have answers, in order.
  std::function<std::vector<DayTally>(const std::string& fromDate)> answerDays;
  std::function<SessionFigures(int recent)> sessions;
  // Distinct study days of the finished word drills, in order.
  std::function<std::vector<std::string>()> drillDates;
  // XP of finished work the server has not accepted yet.
  std::function<std::int64_t()> sessionsUnsentXp;
  std::function<std::int64_t()> drillsUnsentXp;
};

}  // namespace kestrel::progress
