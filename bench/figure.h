// A headline figure of the benchmark report: a same-run ratio with its goal,
// printed on one line that scripts/bench gathers into the closing summary, so
// every figure is read against its goal the same way.
#pragma once

#include <cstdio>
#include <string>

namespace kestrel::bench {

enum class Goal { AtMost, AtLeast };

// "FIGURE <name>: <ratio>x (goal <= 2: met)"; returns whether the goal is met.
inline bool reportFigure(const char* name, double ratio, Goal goal, double target) {
  const bool met = goal == Goal::AtMost ? ratio <= target : ratio >= target;
  std::printf("FIGURE %s: %.2fx (goal %s %.2g: %s)\n", name, ratio,
              goal == Goal::AtMost ? "<=" : ">=", target, met ? "met" : "not met");
  std::fflush(stdout);
  return met;
}

// A figure's name measured at a size other than the report's usual one
// ("mock start (100k questions, 500k answers)"); the usual size has no suffix.
inline std::string atSize(const char* figure, const std::string& size) {
  return size.empty() ? figure : std::string(figure) + " (" + size + ")";
}

}  // namespace kestrel::bench
