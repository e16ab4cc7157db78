// Serving the largest embedded script through the host's serving path, against
// copying the same uncompressed bytes from memory: the price of keeping the
// interface Brotli-compressed inside the program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/common/asset_server.h"
#include "host/common/asset_table.h"

namespace {

using kestrel::host::AssetEntry;
using kestrel::host::embeddedAssets;

const AssetEntry& largestScript() {
  static const AssetEntry* largest = [] {
    const AssetEntry* best = nullptr;
    for (const auto& entry : embeddedAssets().entries) {
      if (!entry.path.ends_with(".js")) continue;
      if (!best || entry.originalSize > best->originalSize) best = &entry;
    }
    if (!best) throw std::runtime_error("the embedded interface has no script asset");
    return best;
  }();
  return *largest;
}

void BM_ServeLargestScript(benchmark::State& state) {
  const auto& table = embeddedAssets();
  const std::string path(largestScript().path);
  for (auto _ : state) {
    auto served = kestrel::host::serveAsset(table, path);
    if (!served || served->body.size() != largestScript().originalSize) {
      state.SkipWithError("serving answered something else");
      break;
    }
    benchmark::DoNotOptimize(served->body.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(largestScript().originalSize));
}

void BM_CopyUncompressedBytes(benchmark::State& state) {
  const std::string plain = kestrel::host::decompressAsset(largestScript());
  for (auto _ : state) {
    std::string copy(plain);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(plain.size()));
}

BENCHMARK(BM_ServeLargestScript)->Repetitions(5)->ReportAggregatesOnly(false);
BENCHMARK(BM_CopyUncompressedBytes)->Repetitions(5)->ReportAggregatesOnly(false);

// Keeps each repetition's CPU time (steadier than wall time on a shared
// machine) so main can print the ratio of the medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double median(const std::string& name) const {
    auto it = times_.find(name);
    if (it == times_.end() || it->second.empty()) return 0;
    auto values = it->second;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::printf("largest script: %s (%zu bytes, %zu compressed)\n",
              std::string(largestScript().path).c_str(), largestScript().originalSize,
              largestScript().size);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double serve = reporter.median("BM_ServeLargestScript");
  const double copy = reporter.median("BM_CopyUncompressedBytes");
  if (serve <= 0 || copy <= 0) {
    std::fprintf(stderr, "asset serving: no ratio (a benchmark did not run)\n");
    return 1;
  }
  std::printf("asset serving ratio (serve / plain copy, median CPU time): %.1fx\n", serve / copy);
  return 0;
}
