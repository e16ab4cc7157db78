// A headline figure of the benchmark report, printed as the C++ benchmarks do
// (bench/figure.h): one "FIGURE" line that scripts/bench gathers into its
// closing summary, so every figure is read against its goal the same way.
//
//   reportFigure('cold start vs minimal window', 1.04, '<=', 1.3)
//   → FIGURE cold start vs minimal window: 1.04x (goal <= 1.3: met)
export function reportFigure(name, ratio, goal, target) {
  const met = goal === '<=' ? ratio <= target : goal === '<' ? ratio < target : ratio >= target;
  console.log(
    `FIGURE ${name}: ${ratio.toFixed(2)}x (goal ${goal} ${target}: ${met ? 'met' : 'not met'})`,
  );
  return met;
}
