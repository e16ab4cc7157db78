/*
 * Scores a session in one pass over its questions, grouping them by subject as they turn up, then
 * turns each group into a rounded percentage and adds those up. The two text forms are built from
 * that record, while points and time used are computed separately from plain numbers.
 */
#include "core/session/scoring.h"

#include <algorithm>

namespace kestrel::session {

namespace {

// Points into `answers`, so the result is valid only while that object lives unchanged. A missing
// entry, a null entry and a non-object all mean unanswered.
const json* answerFor(const json& answers, const std::string& id) {
  if (!answers.is_object()) return nullptr;
  auto it = answers.find(id);
  if (it == answers.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

std::int64_t roundedPercent(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return 0;
  // floor(part * 100 / whole + 1/2) in integers, so 97.5 becomes 98.
  return (200 * part + whole) / (2 * whole);
}

ScoreRecord scoreSession(const json& questions, const json& answers) {
  ScoreRecord score;
  if (!questions.is_array()) return score;
  for (const auto& question : questions) {
    // A missing subject groups under the empty string; a subject that is not a string throws.
    const std::string subject = question.value("subject", std::string());
    auto entry = std::find_if(score.bySubject.begin(), score.bySubject.end(),
                              [&](const SubjectScore& s) { return s.subject == subject; });
    if (entry == score.bySubject.end()) {
      score.bySubject.push_back({subject, 0, 0, 0});
      // Looked up again because push_back may move the elements and invalidate the iterator.
      entry = std::prev(score.bySubject.end());
    }
    ++entry->total;
    ++score.total;
    const json* chosen = answerFor(answers, question.value("id", std::string()));
    if (!chosen) continue;
    // Binding to a const reference keeps the temporary alive. Without a correct index, a given
    // answer counts as wrong.
    const json& correctIndex =
        question.contains("correctIndex") ? question["correctIndex"] : json();
    if (chosen->is_number_integer() && correctIndex.is_number_integer() &&
        chosen->get<std::int64_t>() == correctIndex.get<std::int64_t>()) {
      ++score.correct;
      ++entry->correct;
    } else {
      ++score.wrong;
    }
  }
  for (auto& entry : score.bySubject) {
    entry.score = roundedPercent(entry.correct, entry.total);
    // Sums rounded percentages, so four subjects reach 400 and five can reach 500.
    score.score400 += entry.score;
  }
  score.unanswered = score.total - score.correct - score.wrong;
  return score;
}

json scoreJson(const ScoreRecord& score) {
  json bySubject = json::object();
  json order = json::array();
  for (const auto& s : score.bySubject) {
    bySubject[s.subject] = {{"correct", s.correct}, {"total", s.total}, {"score", s.score}};
    order.push_back(s.subject);
  }
  return {{"correct", score.correct},          {"wrong", score.wrong},
          {"unanswered", score.unanswered},    {"total", score.total},
          {"bySubject", std::move(bySubject)}, {"subjectOrder", std::move(order)},
          {"score400", score.score400}};
}

std::string bySubjectText(const ScoreRecord& score) {
  // Plain json would sort the keys.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& s : score.bySubject) {
    out[s.subject] = {{"correct", s.correct}, {"total", s.total}, {"score", s.score}};
  }
  return out.dump();
}

std::int64_t sessionXp(std::int64_t correct, std::int64_t total) {
  // 10 of 10 gives 50 + 20 + 30 = 100; 9 of 9 gives 68.
  const std::int64_t bonus = (total >= 10 && correct == total) ? 30 : 0;
  return 50 + 2 * correct + bonus;
}

std::int64_t timeUsed(std::chrono::system_clock::time_point startedAt,
                      std::chrono::system_clock::time_point submittedAt,
                      std::optional<std::int64_t> timeLimit) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(submittedAt - startedAt).count();
  // 95600 ms becomes 96.
  const std::int64_t elapsed = ms <= 0 ? 0 : (ms + 500) / 1000;
  if (timeLimit && *timeLimit > 0) return std::min(elapsed, *timeLimit);
  return elapsed;
}

}  // namespace kestrel::session
