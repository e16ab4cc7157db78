// Module "forecast": the score forecast of the signed-in student, read fresh
// from their answers each time a screen asks (the dashboard card and the
// results screen), so it can never lag behind a submit. Answers older than a
// year are left out: at the forecast's decay they weigh nothing that shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/forecast/score_forecast.h"

namespace kestrel::runtime {
class Clock;
class CommandTable;
}  // namespace kestrel::runtime
namespace kestrel::store {
class Database;
}

namespace kestrel::forecast {

struct ForecastDeps {
  store::Database& database;
  const runtime::Clock& clock;
  // The student's four subjects in stored order; empty without a setup.
  std::function<std::vector<std::string>()> subjects;
};

class ForecastCall {
 public:
  static constexpr const char* kTarget = "forecast";

  explicit ForecastCall(ForecastDeps deps) : deps_(std::move(deps)) {}

  // Op: estimate -> forecastJson of the student's answers (see score_forecast.h),
  // with `minAnswers`, the answers a subject needs before the figures show.
  void registerOperations(runtime::CommandTable& table);
  nlohmann::json estimate();

 private:
  ForecastDeps deps_;
  ModelSettings settings_;
};

}  // namespace kestrel::forecast
