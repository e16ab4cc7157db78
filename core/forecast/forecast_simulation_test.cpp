#include "core/testing/forecast_simulation.h"

#include <gtest/gtest.h>

namespace kestrel::testing {
namespace {

// A small fixed-seed run of the calibration: the range holds the simulated
// mock's score about as often as it says, from the fewest answers the
// forecast is shown at, and it beats both guesses a student would make
// without it once there is history.
TEST(ForecastSimulation, RangeHoldsTheMockScoreAsOftenAsItClaims) {
  SimulationSettings settings;
  settings.students = 40;
  settings.model.draws = 1000;
  settings.checkpoints = {7, 14, 28, 56, 84};
  settings.buckets = {settings.model.minAnswers, 120};
  const auto report = simulateForecasts(settings);
  ASSERT_EQ(report.buckets.size(), 2u);
  for (const auto& bucket : report.buckets) {
    SCOPED_TRACE(bucket.fromAnswers);
    ASSERT_GT(bucket.cases, 40);
    EXPECT_GE(bucket.coverage(), 0.72);
    EXPECT_LE(bucket.coverage(), 0.90);
    EXPECT_LT(bucket.forecastError, bucket.accuracyError);
  }
  EXPECT_LT(report.buckets[1].errorRatio(), 1.0);
}

}  // namespace
}  // namespace kestrel::testing
