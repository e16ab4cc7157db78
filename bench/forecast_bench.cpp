// The score forecast's calibration at a larger size than the test suite's:
// synthetic students whose ability moves over sixteen weeks, checked at many
// points of their history against a fresh simulated mock. Per amount of
// history it prints how often the 80 % range held the mock's score, the
// forecast's mean error, and the same error of the two guesses a student
// would make without it (the last mock's score; overall accuracy x 400).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/figure.h"
#include "core/testing/forecast_simulation.h"

int main(int argc, char** argv) {
  kestrel::testing::SimulationSettings settings;
  settings.students = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
  const auto report = kestrel::testing::simulateForecasts(settings);
  std::printf("students %d, checkpoints without a forecast yet %d\n", settings.students,
              report.notReady);
  bool met = true;
  for (const auto& bucket : report.buckets) {
    const std::string size =
        std::to_string(bucket.fromAnswers) + "–" +
        (bucket.toAnswers ? std::to_string(bucket.toAnswers - 1) : std::string("more")) +
        " answers per subject";
    std::printf(
        "  %s: %d cases, %.0f answers in all; range %.1f wide; mean error %.1f (vs the "
        "expected score %.1f), last mock %.1f over %d cases (forecast %.1f there), accuracy x 400 "
        "%.1f\n",
        size.c_str(), bucket.cases, bucket.meanTotalAnswers, bucket.meanWidth, bucket.forecastError,
        bucket.expectedError, bucket.lastMockError, bucket.lastMockCases,
        bucket.forecastErrorWithMock, bucket.accuracyError);
    if (!bucket.cases) continue;
    using kestrel::bench::atSize;
    using kestrel::bench::Goal;
    met &= kestrel::bench::reportFigure(atSize("forecast range holds the mock", size).c_str(),
                                        bucket.coverage(), Goal::AtLeast, 0.75);
    met &= kestrel::bench::reportFigure(atSize("forecast range not too wide", size).c_str(),
                                        bucket.coverage(), Goal::AtMost, 0.85);
    if (bucket.fromAnswers >= 120)
      met &= kestrel::bench::reportFigure(
          atSize("forecast error vs the better naive guess", size).c_str(), bucket.errorRatio(),
          Goal::AtMost, 0.7);
  }
  // A goal not met is reported in the figures, not as a failed run.
  (void)met;
  return 0;
}
