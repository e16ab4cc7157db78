/*
 * Plays simulated students day by day to measure how far forecast::forecastScore lands from the
 * mock they would sit that day. A student practises, sits mocks and drifts in ability, and the
 * answers pile up in a history. At each checkpoint that history is aged and forecast, then
 * compared with a fresh mock kept out of the history. Errors add up in buckets by answer count and
 * become means only at the end, so errorRatio is meant for a finished report. One random stream
 * feeds everything, so an extra draw anywhere shifts all that follows.
 */
#include "core/testing/forecast_simulation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace kestrel::testing {

namespace {

using forecast::Answer;
using forecast::Difficulty;
using forecast::SubjectPlan;

constexpr std::array<const char*, 4> kSubjects = {"english", "mathematics", "physics", "chemistry"};
// The bank's mix of easy, medium and hard questions, and where each sits on
// the ability scale (a question's own offset spreads around it).
constexpr std::array<double, 3> kBankMix = {0.3, 0.5, 0.2};
// Indexed by the Difficulty value, so it must keep the order easy, medium, hard, as must kBankMix.
constexpr std::array<double, 3> kDifficultyCentre = {-1.0, 0.0, 1.0};

double logistic(double x) {
  return 1 / (1 + std::exp(-x));
}

struct Question {
  Difficulty difficulty;
  double offset;
};

struct Student {
  std::array<double, 4> ability{};  // on the logit scale, moving day by day
  std::array<double, 4> trend{};    // per day
  double diligence = 0.6;           // chance of practising on a day
  double easyShare = 0.3;           // share of easy questions in their practice
  bool mocks = true;                // sits a mock every two weeks or so
};

// Pass it by reference: a copy would repeat the same draws instead of moving the stream on.
struct Run {
  std::mt19937_64 random;
  explicit Run(std::uint64_t seed) : random(seed) {}

  double uniform() { return std::uniform_real_distribution<double>(0, 1)(random); }
  double normal(double mean, double sd) {
    return std::normal_distribution<double>(mean, sd)(random);
  }

  // What easyShare leaves is split between medium and hard in the bank's 5:2 ratio. A share of 0.3
  // gives back the bank's mix (0.3, 0.5, 0.2); 0.7 gives about 0.21 medium and 0.09 hard.
  Question question(double easyShare) {
    const double medium = kBankMix[1] / (kBankMix[1] + kBankMix[2]) * (1 - easyShare);
    const double u = uniform();
    const Difficulty d = u < easyShare            ? Difficulty::kEasy
                         : u < easyShare + medium ? Difficulty::kMedium
                                                  : Difficulty::kHard;
    return {d, kDifficultyCentre[static_cast<std::size_t>(d)] + normal(0, 0.3)};
  }
  // An ability equal to the offset gives an even chance; one logit above it gives about 0.73.
  bool answer(double ability, const Question& q) {
    return uniform() < logistic(ability - q.offset);
  }
};

// Keeps the day rather than an age, because the same answer is older at each later checkpoint.
struct Given {
  Answer answer;
  double day;
};

struct MockResult {
  int score400 = 0;
  double expected = 0;  // the mean score over the luck of the draw, for these abilities
};

// A full mock: 60 English and 40 per other subject from the bank's mix; its
// answers join the history when `history` is given.
MockResult sitMock(Run& run, const Student& student, double day, std::vector<Given>* history) {
  MockResult result;
  for (std::size_t s = 0; s < kSubjects.size(); ++s) {
    const int questions = forecast::mockQuestionsFor(kSubjects[s]);
    int right = 0;
    double expected = 0;
    for (int i = 0; i < questions; ++i) {
      const Question q = run.question(kBankMix[0]);
      const bool correct = run.answer(student.ability[s], q);
      expected += logistic(student.ability[s] - q.offset);
      right += correct ? 1 : 0;
      if (history)
        history->push_back({Answer{kSubjects[s], correct, 0, q.difficulty}, day + 0.01 * i / 180});
    }
    // Rounds each subject to a whole mark out of 100, halves up, in integers: 41 right of 60 is
    // (8200 + 60) / 120 = 68.
    result.score400 += static_cast<int>((200LL * right + questions) / (2LL * questions));
    result.expected += 100 * expected / questions;
  }
  return result;
}

Student makeStudent(Run& run) {
  Student student;
  for (std::size_t s = 0; s < kSubjects.size(); ++s) {
    student.ability[s] = run.normal(-0.3, 0.8);
    // The draw is a weekly change: 0.07 becomes 0.01 a day, or 0.6 logits over 60 days.
    student.trend[s] = run.normal(0.06, 0.06) / 7;  // most improve, a few slip
  }
  student.diligence = 0.35 + 0.6 * run.uniform();
  // A quarter practise mostly easy questions, which lifts their plain accuracy above what a mock
  // of the bank's mix would show.
  student.easyShare = run.uniform() < 0.25 ? 0.7 : kBankMix[0];
  student.mocks = run.uniform() < 0.7;
  return student;
}

std::vector<SubjectPlan> mockPlan() {
  std::vector<SubjectPlan> plan;
  for (const char* subject : kSubjects)
    plan.push_back({subject, forecast::mockQuestionsFor(subject), kBankMix});
  return plan;
}

}  // namespace

// Below 1 the forecast beats the better simple guess. With mocks on record, errors of 12 for the
// forecast, 20 for the last mock and 15 for accuracy give 12 / 15 = 0.8. Only cases with an
// earlier mock enter that branch, so all three cover the same cases; 0 also stands for nothing to
// divide by.
double BucketReport::errorRatio() const {
  if (lastMockCases > 0) {
    const double better = std::min(lastMockError, accuracyErrorWithMock);
    return better > 0 ? forecastErrorWithMock / better : 0;
  }
  return accuracyError > 0 ? forecastError / accuracyError : 0;
}

SimulationReport simulateForecasts(const SimulationSettings& settings) {
  Run run(settings.seed);
  SimulationReport report;
  for (std::size_t b = 0; b < settings.buckets.size(); ++b) {
    BucketReport bucket;
    bucket.fromAnswers = settings.buckets[b];
    // Starts of 0, 100 and 300 give 0-99, 100-299 and 300 upwards; a toAnswers of 0 means no upper
    // end. The starts must ascend.
    bucket.toAnswers = b + 1 < settings.buckets.size() ? settings.buckets[b + 1] : 0;
    report.buckets.push_back(bucket);
  }
  const auto plan = mockPlan();
  const int lastDay = settings.checkpoints.empty() ? 0
                                                   : *std::max_element(settings.checkpoints.begin(),
                                                                       settings.checkpoints.end());

  for (int n = 0; n < settings.students; ++n) {
    Student student = makeStudent(run);
    std::vector<Given> history;
    std::optional<int> lastMock;
    for (int day = 0; day <= lastDay; ++day) {
      // The checkpoint is the start of the day: what was done before it counts.
      if (std::find(settings.checkpoints.begin(), settings.checkpoints.end(), day) !=
          settings.checkpoints.end()) {
        std::vector<Answer> answers;
        std::array<int, 4> perSubject{};
        int right = 0;
        for (const Given& given : history) {
          Answer answer = given.answer;
          answer.ageDays = day - given.day;
          right += answer.correct ? 1 : 0;
          for (std::size_t s = 0; s < kSubjects.size(); ++s)
            if (answer.subject == kSubjects[s]) ++perSubject[s];
          answers.push_back(std::move(answer));
        }
        const auto result = forecast::forecastScore(answers, plan, settings.model);
        if (!result.ready) {
          ++report.notReady;
        } else {
          // The weakest-covered subject picks the bucket: counts of 120, 80, 75 and 40 file the
          // case under 40.
          const int fewest = *std::min_element(perSubject.begin(), perSubject.end());
          // The null history keeps this mock from becoming evidence for later forecasts, and
          // lastMock is left alone too.
          const MockResult today = sitMock(run, student, day, nullptr);
          for (BucketReport& bucket : report.buckets) {
            if (fewest < bucket.fromAnswers || (bucket.toAnswers && fewest >= bucket.toAnswers))
              continue;
            const double error = std::abs(result.total.point - today.score400);
            const double accuracy =
                std::abs(400.0 * right / static_cast<double>(answers.size()) - today.score400);
            ++bucket.cases;
            bucket.covered +=
                today.score400 >= result.total.low && today.score400 <= result.total.high;
            bucket.forecastError += error;
            // Measured against the mean score, this leaves out the luck of the answers that the
            // error above includes.
            bucket.expectedError += std::abs(result.total.point - today.expected);
            bucket.accuracyError += accuracy;
            bucket.meanTotalAnswers += static_cast<double>(answers.size());
            bucket.meanWidth += result.total.high - result.total.low;
            if (lastMock) {
              ++bucket.lastMockCases;
              bucket.lastMockError += std::abs(*lastMock - today.score400);
              bucket.forecastErrorWithMock += error;
              bucket.accuracyErrorWithMock += accuracy;
            }
          }
        }
      }
      // The day's work: now and then a mock, on most days some practice.
      if (student.mocks && day % 14 == 13 && run.uniform() < 0.8) {
        lastMock = sitMock(run, student, day + 0.5, &history).score400;
      } else if (run.uniform() < student.diligence) {
        // The remainder keeps the index in range should the product ever round up to 4.
        const std::size_t s = static_cast<std::size_t>(run.uniform() * kSubjects.size()) % 4;
        const int questions = run.uniform() < 0.5 ? 10 : 20;
        for (int i = 0; i < questions; ++i) {
          const Question q = run.question(student.easyShare);
          history.push_back(
              {Answer{kSubjects[s], run.answer(student.ability[s], q), 0, q.difficulty},
               day + 0.5});
        }
      }
      // Moves after the day's work, so the next checkpoint's mock is sat with the new ability.
      for (std::size_t s = 0; s < kSubjects.size(); ++s)
        student.ability[s] += student.trend[s] + run.normal(0, 0.03);
    }
  }
  for (BucketReport& bucket : report.buckets) {
    if (bucket.cases) {
      bucket.forecastError /= bucket.cases;
      bucket.expectedError /= bucket.cases;
      bucket.accuracyError /= bucket.cases;
      bucket.meanTotalAnswers /= bucket.cases;
      bucket.meanWidth /= bucket.cases;
    }
    // These sums cover only the cases with an earlier mock, hence their own divisor. The covered
    // field stays a count.
    if (bucket.lastMockCases) {
      bucket.lastMockError /= bucket.lastMockCases;
      bucket.forecastErrorWithMock /= bucket.lastMockCases;
      bucket.accuracyErrorWithMock /= bucket.lastMockCases;
    }
  }
  return report;
}

}  // namespace kestrel::testing
