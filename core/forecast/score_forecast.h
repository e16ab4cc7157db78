// The score forecast: what the student would likely score on a full mock
// today, per subject and on the 400-point scale, with an 80 % range. It is a
// pure function of the student's own answers so it can be checked against
// synthetic students whose true ability is known (the calibration run).
//
// Each subject is a Beta–Binomial: a weak prior on the right share, updated
// by the answers, each weighed by its age (ability moves over weeks, so an
// answer loses half its weight every `halfLifeDays`) and by how far its
// difficulty is over- or under-represented against the mock's mix (a student
// who practised mostly easy questions is not credited as if the mock were
// easy). The evidence is counted by its effective size and capped, because an
// ability that keeps moving is never known more exactly than a few weeks of
// answers allow. The mock's own luck of the draw is part of the range: the
// score is drawn from the posterior through a binomial of the mock's question
// count, with a fixed seed, so the same answers always give the same figures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel::forecast {

enum class Difficulty { kEasy = 0, kMedium = 1, kHard = 2 };
inline constexpr std::size_t kDifficulties = 3;

// "easy" | "medium" | "hard"; anything else (or none) is unknown.
std::optional<Difficulty> difficultyFrom(const std::string& text);

struct Answer {
  std::string subject;
  bool correct = false;
  double ageDays = 0;  // how long ago it was given; negative counts as now
  std::optional<Difficulty> difficulty;
};

struct SubjectPlan {
  std::string subject;
  int mockQuestions = 40;  // 60 for English in the real exam
  // The share of easy, medium and hard questions a mock of this subject draws
  // (the bank's mix); all zero when the bank has no difficulties.
  std::array<double, kDifficulties> mix{};
};

struct ModelSettings {
  double halfLifeDays = 10;
  double priorMean = 0.5;
  double priorStrength = 4;
  // Evidence beyond this many effective answers does not narrow the range.
  double maxEffectiveAnswers = 150;
  // Difficulty weights are kept within [1/maxDifficultyWeight, maxDifficultyWeight].
  double maxDifficultyWeight = 3;
  // Fewer answers than this in a subject and the forecast is not shown.
  int minAnswers = 30;
  int draws = 4000;
  std::uint64_t seed = 0x4b657374726c;
  double interval = 0.8;
};

struct Range {
  int point = 0;  // the median draw
  int low = 0;
  int high = 0;
};

struct SubjectForecast {
  std::string subject;
  int answers = 0;        // answers in this subject, of any age
  int answersNeeded = 0;  // more answers before the forecast is shown; 0 when enough
  double effectiveAnswers = 0;
  double share = 0;  // posterior mean right share on the mock's mix
  Range score;       // 0..100
};

struct Forecast {
  bool ready = false;  // every subject has enough answers
  std::vector<SubjectForecast> subjects;
  Range total;  // 0..400 (0..100 x subjects)
  double interval = 0.8;
};

Forecast forecastScore(const std::vector<Answer>& answers, const std::vector<SubjectPlan>& plan,
                       const ModelSettings& settings = {});

// The mock's question count of a subject in the real exam.
int mockQuestionsFor(const std::string& subject);

// {ready, interval, total: {point, low, high}, subjects: [{subject, answers,
// answersNeeded, score: {point, low, high}}]}; the figures are there only when ready.
nlohmann::json forecastJson(const Forecast& forecast);

}  // namespace kestrel::forecast
