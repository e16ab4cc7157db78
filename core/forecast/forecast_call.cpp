/*
 * Gathers the score model's inputs from the database and the clock, runs the model and returns its
 * result as JSON. The `estimate` operation builds one plan per subject, joins a year of answers to
 * their questions' difficulties by question id, and hands both lists to `forecastScore`. The
 * registered handler captures `this`, so the object must outlive any call made through the command
 * table.
 */
#include "core/forecast/forecast_call.h"

#include <chrono>
#include <set>

#include "core/bank/question_difficulty.h"
#include "core/net/iso_time.h"
#include "core/net/outbox.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/session/answer_history.h"
#include "core/store/database.h"

namespace kestrel::forecast {

namespace {

constexpr auto kHistory = std::chrono::hours(24 * 365);

// The bank's mix of a subject, in the model's order of difficulties.
std::array<double, kDifficulties> mixOf(store::Database& database, const std::string& subject) {
  // These are raw question counts, not shares: `difficultyWeights` divides them by their sum.
  // Unknown difficulty texts are left out of that sum.
  std::array<double, kDifficulties> mix{};
  for (const auto& [text, count] : bank::difficultyCounts(database, subject))
    if (const auto difficulty = difficultyFrom(text))
      mix[static_cast<std::size_t>(*difficulty)] += static_cast<double>(count);
  return mix;
}

}  // namespace

void ForecastCall::registerOperations(runtime::CommandTable& table) {
  table.target(kTarget).op("estimate", [this] { return estimate(); });
}

nlohmann::json ForecastCall::estimate() {
  // One reading of the clock serves both the cutoff and the ages, so they cannot disagree.
  const auto now = deps_.clock.now();
  std::vector<SubjectPlan> plan;
  for (const std::string& subject : deps_.subjects())
    plan.push_back({subject, mockQuestionsFor(subject), mixOf(deps_.database, subject)});

  const auto recorded = session::answersSince(deps_.database, net::isoUtcMillis(now - kHistory));
  // A question answered several times is looked up once, while `recorded` still keeps each of its
  // answers.
  std::set<std::string> ids;
  for (const auto& answer : recorded) ids.insert(answer.questionId);
  const auto difficulties =
      bank::difficultiesOf(deps_.database, std::vector<std::string>(ids.begin(), ids.end()));

  std::vector<Answer> answers;
  answers.reserve(recorded.size());
  for (const auto& given : recorded) {
    // An unreadable timestamp leaves the age at 0, so the answer gets full recency weight. A
    // question without a known difficulty leaves `difficulty` empty, which the model weighs
    // neutrally.
    Answer answer;
    answer.subject = given.subject;
    answer.correct = given.correct;
    if (const auto at = net::parseIsoTimestamp(given.createdAt))
      answer.ageDays = std::chrono::duration<double>(now - *at).count() / 86400.0;
    if (const auto found = difficulties.find(given.questionId); found != difficulties.end())
      answer.difficulty = difficultyFrom(found->second);
    answers.push_back(std::move(answer));
  }
  auto reply = forecastJson(forecastScore(answers, plan, settings_));
  reply["minAnswers"] = settings_.minAnswers;
  return reply;
}

}  // namespace kestrel::forecast
