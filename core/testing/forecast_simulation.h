// Synthetic students for checking the score forecast against outcomes that
// are known: each student has a per-subject ability that moves over the weeks,
// practises bank-like questions of known difficulty (some mostly easy ones),
// sits a full mock now and then, and at each checkpoint the forecast made
// from their history is compared with a fresh 180-question mock sat that day.
// The same run scores the guesses a student would make without the forecast
// (the last mock's score; overall accuracy x 400), so the forecast's error is
// judged against them and not against a bare figure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/forecast/score_forecast.h"

namespace kestrel::testing {

struct SimulationSettings {
  int students = 200;
  std::uint64_t seed = 20270105;
  // Days after the first answer at which the forecast is checked.
  std::vector<int> checkpoints = {4, 7, 10, 14, 21, 28, 42, 56, 84, 112};
  forecast::ModelSettings model;
  // Lower bounds of the history buckets, by the fewest answers in any subject.
  std::vector<int> buckets = {30, 60, 120, 240};
};

struct BucketReport {
  int fromAnswers = 0;  // the fewest answers in a subject, from this...
  int toAnswers = 0;    // ...up to (not including) this; 0 for no upper end
  int cases = 0;
  int covered = 0;                   // the mock's score fell inside the 80 % range
  double forecastError = 0;          // mean |forecast - mock score|
  double expectedError = 0;          // mean |forecast - the student's expected score today|
  double accuracyError = 0;          // mean |overall accuracy x 400 - mock score|
  int lastMockCases = 0;             // cases where an earlier mock existed
  double lastMockError = 0;          // mean |last mock - mock score| over those
  double forecastErrorWithMock = 0;  // the forecast's error over the same cases
  double accuracyErrorWithMock = 0;  // and the accuracy guess's
  double meanTotalAnswers = 0;
  double meanWidth = 0;  // mean high - low of the total's range

  double coverage() const { return cases ? static_cast<double>(covered) / cases : 0; }
  // The forecast's error over the better naive guess's, on the cases where a
  // student could make both guesses (all cases when none had an earlier mock).
  double errorRatio() const;
};

struct SimulationReport {
  std::vector<BucketReport> buckets;
  int notReady = 0;  // checkpoints where some subject had too few answers
};

SimulationReport simulateForecasts(const SimulationSettings& settings);

}  // namespace kestrel::testing
