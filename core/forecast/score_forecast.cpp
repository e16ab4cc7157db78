/*
 * Turns a list of answers and a plan per subject into score ranges by simulation. For each
 * subject, `posteriorFor` condenses the answers into two Beta parameters, using
 * `difficultyWeights` to correct for the practised mix; `forecastScore` then draws mock scores
 * from them and `rangeOf` reads the median and the two tails. Plans, posteriors, subject entries
 * and draw columns are matched by index, so their order must stay the same throughout. The figures
 * are computed even when there are too few answers, and `forecastJson` is what withholds them.
 */
#include "core/forecast/score_forecast.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kestrel::forecast {

namespace {

// Rounded percentage with halves up, as a mock's subject score is rounded.
int percentOf(int part, int whole) {
  if (whole <= 0) return 0;
  // Adding half the divisor before dividing rounds halves up in whole numbers: 1 of 40 is 2.5 %,
  // and (200 + 40) / 80 gives 3. The `200LL` makes the product 64-bit.
  return static_cast<int>((200LL * part + whole) / (2LL * whole));
}

// Parameters of a Beta distribution: `a` grows with right answers and `b` with wrong ones.
// `effective` counts the evidence from answers alone, without the prior.
struct Posterior {
  double a = 1;
  double b = 1;
  double effective = 0;
};

// How much each difficulty's answers count so that the history stands for the
// mock's mix; 1 for every difficulty when either side knows no difficulties.
std::array<double, kDifficulties> difficultyWeights(const std::vector<const Answer*>& answers,
                                                    const std::vector<double>& recency,
                                                    const SubjectPlan& plan,
                                                    const ModelSettings& settings) {
  std::array<double, kDifficulties> weights{1, 1, 1};
  std::array<double, kDifficulties> seen{};
  double seenTotal = 0;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (!answers[i]->difficulty) continue;
    seen[static_cast<std::size_t>(*answers[i]->difficulty)] += recency[i];
    seenTotal += recency[i];
  }
  double mixTotal = 0;
  for (double share : plan.mix) mixTotal += share;
  if (seenTotal <= 0 || mixTotal <= 0) return weights;
  // A cap below 1 would put the lower bound of `std::clamp` above the upper one, which is
  // undefined.
  const double cap = std::max(1.0, settings.maxDifficultyWeight);
  for (std::size_t d = 0; d < kDifficulties; ++d) {
    if (seen[d] <= 0) continue;
    // Share in the mock over share in the practice. With a mix of 0.3/0.5/0.2 and 90 easy and 10
    // hard answers of equal age, easy gets 0.3 / 0.9 = 1/3 and hard 0.2 / 0.1 = 2. A practised
    // difficulty missing from the mix gives 0 and is lifted to 1 / cap.
    const double ratio = (plan.mix[d] / mixTotal) / (seen[d] / seenTotal);
    weights[d] = std::clamp(ratio, 1 / cap, cap);
  }
  return weights;
}

Posterior posteriorFor(const std::vector<const Answer*>& answers, const SubjectPlan& plan,
                       const ModelSettings& settings) {
  // With a half-life of 10 days, an answer 10 days old weighs 0.5 and one 20 days old 0.25.
  // Negative ages are raised to 0, so no answer weighs more than 1 here.
  std::vector<double> recency;
  recency.reserve(answers.size());
  for (const Answer* answer : answers)
    recency.push_back(std::exp2(-std::max(0.0, answer->ageDays) / settings.halfLifeDays));
  const auto byDifficulty = difficultyWeights(answers, recency, plan, settings);

  double weight = 0, right = 0, squares = 0;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const Answer& answer = *answers[i];
    const double w =
        recency[i] *
        (answer.difficulty ? byDifficulty[static_cast<std::size_t>(*answer.difficulty)] : 1.0);
    weight += w;
    squares += w * w;
    if (answer.correct) right += w;
  }
  Posterior posterior;
  // The defaults give 2 and 2, as if two right and two wrong answers had already been seen.
  posterior.a = settings.priorMean * settings.priorStrength;
  posterior.b = (1 - settings.priorMean) * settings.priorStrength;
  // Without usable weight the prior stands alone, and the divisions below never meet a zero.
  if (weight <= 0 || squares <= 0) return posterior;
  // Unequal weights carry less information than as many equal ones (Kish).
  posterior.effective = std::min(weight * weight / squares, settings.maxEffectiveAnswers);
  const double share = right / weight;
  posterior.a += posterior.effective * share;
  posterior.b += posterior.effective * (1 - share);
  return posterior;
}

// Expects ascending input and rounds the position down: for 4000 draws the 0.1 quantile is index
// 399 and the median index 1999.
int quantileOf(std::vector<int>& sorted, double q) {
  if (sorted.empty()) return 0;
  const auto index =
      static_cast<std::size_t>(std::floor(q * static_cast<double>(sorted.size() - 1)));
  return sorted[std::min(index, sorted.size() - 1)];
}

Range rangeOf(std::vector<int> draws, double interval) {
  std::sort(draws.begin(), draws.end());
  const double tail = (1 - interval) / 2;
  return Range{quantileOf(draws, 0.5), quantileOf(draws, tail), quantileOf(draws, 1 - tail)};
}

nlohmann::json rangeJson(const Range& range) {
  return {{"point", range.point}, {"low", range.low}, {"high", range.high}};
}

}  // namespace

std::optional<Difficulty> difficultyFrom(const std::string& text) {
  if (text == "easy") return Difficulty::kEasy;
  if (text == "medium") return Difficulty::kMedium;
  if (text == "hard") return Difficulty::kHard;
  return std::nullopt;
}

int mockQuestionsFor(const std::string& subject) {
  return subject == "english" ? 60 : 40;
}

Forecast forecastScore(const std::vector<Answer>& answers, const std::vector<SubjectPlan>& plan,
                       const ModelSettings& settings) {
  Forecast forecast;
  forecast.interval = settings.interval;
  std::vector<Posterior> posteriors;
  // Answers whose subject is in no plan are ignored, since the names must match exactly.
  for (const SubjectPlan& subject : plan) {
    std::vector<const Answer*> own;
    for (const Answer& answer : answers)
      if (answer.subject == subject.subject) own.push_back(&answer);
    const Posterior posterior = posteriorFor(own, subject, settings);
    posteriors.push_back(posterior);
    SubjectForecast entry;
    entry.subject = subject.subject;
    entry.answers = static_cast<int>(own.size());
    entry.answersNeeded = std::max(0, settings.minAnswers - entry.answers);
    entry.effectiveAnswers = posterior.effective;
    entry.share = posterior.a / (posterior.a + posterior.b);
    forecast.subjects.push_back(std::move(entry));
  }
  // `std::all_of` is true for an empty list, so an empty plan has to be ruled out separately.
  forecast.ready = !plan.empty() && std::all_of(forecast.subjects.begin(), forecast.subjects.end(),
                                                [](const auto& s) { return s.answersNeeded == 0; });

  // The same seed for every call: the same answers always give the same figures.
  std::mt19937_64 random(settings.seed);
  // At least one draw keeps the columns from being empty when the quantiles are read.
  const int draws = std::max(1, settings.draws);
  std::vector<std::vector<int>> subjectDraws(plan.size());
  std::vector<int> totals(static_cast<std::size_t>(draws), 0);
  for (auto& column : subjectDraws) column.reserve(static_cast<std::size_t>(draws));
  for (int draw = 0; draw < draws; ++draw) {
    for (std::size_t s = 0; s < plan.size(); ++s) {
      // Two gamma draws with equal scale, x / (x + y), give one Beta draw; the standard library
      // has no Beta distribution. If both come out as zero, the prior mean stands in.
      std::gamma_distribution<double> right(posteriors[s].a, 1.0);
      std::gamma_distribution<double> wrong(posteriors[s].b, 1.0);
      const double x = right(random);
      const double y = wrong(random);
      const double share = x + y > 0 ? x / (x + y) : settings.priorMean;
      const int questions = std::max(1, plan[s].mockQuestions);
      std::binomial_distribution<int> mock(questions, std::clamp(share, 0.0, 1.0));
      const int score = percentOf(mock(random), questions);
      subjectDraws[s].push_back(score);
      // Totals are summed within a draw, so the total's range comes from whole simulated mocks.
      // Adding up the subjects' lows and highs would give a wider range, because subjects rarely
      // all go badly at once.
      totals[static_cast<std::size_t>(draw)] += score;
    }
  }
  for (std::size_t s = 0; s < plan.size(); ++s)
    forecast.subjects[s].score = rangeOf(std::move(subjectDraws[s]), settings.interval);
  forecast.total = rangeOf(std::move(totals), settings.interval);
  return forecast;
}

nlohmann::json forecastJson(const Forecast& forecast) {
  nlohmann::json subjects = nlohmann::json::array();
  for (const SubjectForecast& subject : forecast.subjects) {
    nlohmann::json entry = {{"subject", subject.subject},
                            {"answers", subject.answers},
                            {"answersNeeded", subject.answersNeeded}};
    // Readiness is judged for the whole forecast, so a subject with enough answers still gets null
    // while another is short.
    entry["score"] = forecast.ready ? rangeJson(subject.score) : nlohmann::json(nullptr);
    subjects.push_back(std::move(entry));
  }
  return {{"ready", forecast.ready},
          {"interval", static_cast<int>(std::lround(forecast.interval * 100))},
          {"total", forecast.ready ? rangeJson(forecast.total) : nlohmann::json(nullptr)},
          {"subjects", std::move(subjects)}};
}

}  // namespace kestrel::forecast
