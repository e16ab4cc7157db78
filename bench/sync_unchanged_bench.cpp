// A sync run when nothing changed on the server (after a first install of a
// 20,000-question bank): the requests it makes, and its time through
// kestrel-core as a ratio to one plain round trip of the manifest, measured in
// the same run.
//
// The baseline is the least such a run can cost: the manifest's own bytes, as
// the dev server sent them (gzip), answered by a plain loopback HTTP server
// inside this benchmark and fetched by an ordinary client through the same
// counting proxy hop the sync run's requests take. It used to be one
// manifest request to the dev server, but that moves with the stand-in server
// (a faster server made the sync look worse against it); the plain server does
// no work per request, so the ratio reads what the sync run itself adds.
//
//   scripts/test-session kestrel-bench-sync-unchanged [RUNS] [QUESTIONS]
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "bench/bank_install_bench.h"
#include "bench/figure.h"

using namespace kestrel::bench;
using kestrel::testing::CoreProcess;
using kestrel::testing::DevServerProcess;
using kestrel::testing::TempDir;

namespace {

constexpr int kRoundTrips = 50;

// A loopback HTTP server that answers every GET with the same bytes: no
// routing, no authentication, no database, so its time is only the round trip.
class PlainServer {
 public:
  PlainServer(std::string body, std::string type, std::string encoding)
      : body_(std::move(body)), type_(std::move(type)), encoding_(std::move(encoding)) {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      if (!encoding_.empty()) res.set_header("Content-Encoding", encoding_);
      res.set_content(body_, type_.empty() ? "application/json" : type_);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the plain server could not listen");
    // Bound and listening already: a request made before the loop starts waits in the backlog.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PlainServer() {
    server_.stop();
    thread_.join();
  }
  PlainServer(const PlainServer&) = delete;
  PlainServer& operator=(const PlainServer&) = delete;

  int port() const { return port_; }

 private:
  std::string body_, type_, encoding_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int questions = argc > 2 ? std::max(1000, std::atoi(argv[2])) : 20000;
  const std::string size = std::to_string(questions / 1000) + "k questions";
  try {
    TempDir content;
    DevServerProcess server({"--synthetic", std::to_string(questions)}, content.str());
    std::optional<CountingProxy> proxy(std::in_place, compiledApiPort(), server.port());
    TempDir home;
    CoreProcess core(coreOptions(home.str()));
    signInThroughCore(core, server);
    timedSync(core);  // the first install, not measured

    std::vector<double> unchanged;
    int requests = 0;
    for (int run = 0; run < runs; ++run) {
      proxy->resetCounts();
      unchanged.push_back(timedSync(core));
      requests = std::max(requests, proxy->requests.load());
    }

    const std::string token = tokenFor(server);
    const httplib::Headers headers{{"Authorization", "Bearer " + token},
                                   {"Accept-Encoding", "gzip"}};
    httplib::Client devClient("127.0.0.1", compiledApiPort());
    std::vector<double> devManifest;
    for (int run = 0; run < kRoundTrips; ++run) {
      const auto start = Clock::now();
      auto res = devClient.Get("/api/bank/manifest", headers);
      devManifest.push_back(secondsSince(start));
      if (!res || res->status != 200) throw std::runtime_error("manifest request failed");
    }
    core.call("quit");

    // The manifest as it crossed the wire, still compressed, for the plain server.
    devClient.set_decompress(false);
    auto wire = devClient.Get("/api/bank/manifest", headers);
    if (!wire || wire->status != 200) throw std::runtime_error("manifest request failed");
    PlainServer plain(wire->body, wire->get_header_value("Content-Type"),
                      wire->get_header_value("Content-Encoding"));
    // Through the same kind of proxy hop on the same port as the sync run's requests.
    proxy.reset();
    CountingProxy plainProxy(compiledApiPort(), plain.port());
    httplib::Client client("127.0.0.1", compiledApiPort());
    // Round trips are cheap and short, so many of them (after one to warm up) steady the median.
    std::vector<double> baseline;
    client.Get("/api/bank/manifest", headers);
    for (int run = 0; run < kRoundTrips; ++run) {
      const auto start = Clock::now();
      auto res = client.Get("/api/bank/manifest", headers);
      baseline.push_back(secondsSince(start));
      if (!res || res->status != 200) throw std::runtime_error("plain manifest request failed");
    }

    std::printf("sync run with nothing changed (%d runs, median)\n", runs);
    std::printf("  requests per run: %d (at most)\n", requests);
    std::printf(
        "  sync run %.2f ms; the manifest (%zu bytes on the wire) from a plain loopback server "
        "%.2f ms: ratio %.1f\n",
        median(unchanged) * 1000, wire->body.size(), median(baseline) * 1000,
        median(unchanged) / median(baseline));
    std::printf("  (one manifest request to the dev server, for reading: %.2f ms)\n",
                median(devManifest) * 1000);
    reportFigure(atSize("sync with nothing changed vs one plain manifest round trip", size).c_str(),
                 median(unchanged) / median(baseline), Goal::AtMost, 2);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sync unchanged bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
