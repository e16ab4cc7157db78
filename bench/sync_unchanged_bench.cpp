// A sync run when nothing changed on the server (after a first install of a
// 20,000-question bank): the requests it makes, and its time through
// kestrel-core as a ratio to a single manifest request measured in the same run.
//
//   scripts/test-session kestrel-bench-sync-unchanged [RUNS] [QUESTIONS]
#include <cstdio>
#include <string>
#include <vector>

#include <httplib.h>

#include "bench/bank_install_bench.h"
#include "bench/figure.h"

using namespace kestrel::bench;
using kestrel::testing::CoreProcess;
using kestrel::testing::DevServerProcess;
using kestrel::testing::TempDir;

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int questions = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 20000;
  const std::string size =
      questions == 20000 ? "" : std::to_string(questions / 1000) + "k questions";
  try {
    TempDir content;
    DevServerProcess server({"--synthetic", std::to_string(questions)}, content.str());
    CountingProxy proxy(compiledApiPort(), server.port());
    TempDir home;
    CoreProcess core(coreOptions(home.str()));
    signInThroughCore(core, server);
    timedSync(core);  // the first install, not measured

    std::vector<double> unchanged;
    int requests = 0;
    for (int run = 0; run < runs; ++run) {
      proxy.resetCounts();
      unchanged.push_back(timedSync(core));
      requests = std::max(requests, proxy.requests.load());
    }

    const std::string token = tokenFor(server);
    httplib::Client client("127.0.0.1", compiledApiPort());
    const httplib::Headers headers{{"Authorization", "Bearer " + token},
                                   {"Accept-Encoding", "gzip"}};
    std::vector<double> manifest;
    for (int run = 0; run < runs; ++run) {
      const auto start = Clock::now();
      auto res = client.Get("/api/bank/manifest", headers);
      manifest.push_back(secondsSince(start));
      if (!res || res->status != 200) throw std::runtime_error("manifest request failed");
    }
    core.call("quit");

    std::printf("sync run with nothing changed (%d runs, median)\n", runs);
    std::printf("  requests per run: %d (at most)\n", requests);
    std::printf("  sync run %.2f ms, one manifest request %.2f ms: ratio %.1f\n",
                median(unchanged) * 1000, median(manifest) * 1000,
                median(unchanged) / median(manifest));
    reportFigure(atSize("sync with nothing changed vs one manifest request", size).c_str(),
                 median(unchanged) / median(manifest), Goal::AtMost, 3);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sync unchanged bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
