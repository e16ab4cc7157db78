// Bank pages served per second by kestrel-devserver with 20,000 synthetic
// questions (200 a page), plain and gzip, each as a ratio to the same server
// sending a static file of the same bytes over the same kind of connection.
// The static file holds a copy of a page, so both compress alike.
//
//   kestrel-bench-bank-pages [ROUNDS] [QUESTIONS]
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "common/crypto.h"
#include "dev_server.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kUsualQuestions = 20000;
constexpr int kRequestsPerBlock = 98;

std::string signIn(httplib::Client& c) {
  std::string verifier = devserver::randomToken(48), state = devserver::randomToken(16);
  auto start = c.Get("/auth/desktop/start?state=" + state +
                     "&challenge=" + devserver::pkceChallenge(verifier));
  if (!start || start->status != 302) throw std::runtime_error("sign-in start failed");
  std::string loc = start->get_header_value("Location");
  std::string code = loc.substr(loc.find("code=") + 5);
  auto ex = c.Post("/api/auth/desktop/exchange",
                   json{{"code", code}, {"verifier", verifier}}.dump(), "application/json");
  if (!ex || ex->status != 200) throw std::runtime_error("sign-in exchange failed");
  return json::parse(ex->body)["token"];
}

// Seconds to fetch every path once; checks each reply so a failure is never timed as a success.
double fetchAll(httplib::Client& c, const std::vector<std::string>& paths,
                const httplib::Headers& headers, size_t& bytes) {
  auto t0 = Clock::now();
  for (const auto& p : paths) {
    auto res = c.Get(p, headers);
    if (!res || res->status != 200) throw std::runtime_error("request failed: " + p);
    bytes += res->body.size();
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  const int questions = argc > 2 ? std::max(1000, std::atoi(argv[2])) : kUsualQuestions;
  const std::string size =
      questions == kUsualQuestions ? "" : std::to_string(questions / 1000) + "k questions";
  const fs::path dir =
      fs::temp_directory_path() / ("kestrel-bench-pages-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "content" / "images");

  devserver::Config config;
  config.port = 0;
  config.contentDir = dir / "content";
  config.dataDir = dir / "db";
  config.autoApprove = true;
  config.synthetic = questions;
  {
    devserver::DevServer server(config);
    const int port = server.bind();
    if (port <= 0) throw std::runtime_error("no free port");
    server.start();
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_decompress(false);
    c.set_read_timeout(30, 0);
    const std::string token = signIn(c);
    const httplib::Headers plain = {{"Authorization", "Bearer " + token}};
    httplib::Headers gzip = plain;
    gzip.emplace("Accept-Encoding", "gzip");

    // Only full pages: every request moves the same amount of data.
    json manifest = json::parse(c.Get("/api/bank/manifest", plain)->body);
    std::vector<std::string> pages;
    for (const auto& [subject, info] : manifest["subjects"].items())
      for (int p = 1; p * 200 <= info["count"].get<int>(); ++p)
        pages.push_back("/api/bank/questions?subject=" + subject + "&page=" + std::to_string(p));
    if (pages.empty()) throw std::runtime_error("no full bank pages");
    const size_t distinct = pages.size();
    for (size_t i = 0; pages.size() < size_t(kRequestsPerBlock); ++i)
      pages.push_back(pages[i % distinct]);
    pages.resize(kRequestsPerBlock);

    const std::string sample = c.Get(pages.front(), plain)->body;
    std::ofstream(dir / "content" / "images" / "page.svg", std::ios::binary) << sample;
    const std::vector<std::string> statics(pages.size(), "/images/page.svg");

    std::vector<double> page_plain, file_plain, page_gzip, file_gzip;
    size_t bytes_plain = 0, bytes_gzip = 0, sink = 0;
    fetchAll(c, pages, plain, sink);  // warm-up
    for (int r = 0; r < rounds; ++r) {
      page_plain.push_back(fetchAll(c, pages, plain, bytes_plain));
      file_plain.push_back(fetchAll(c, statics, plain, sink));
      page_gzip.push_back(fetchAll(c, pages, gzip, bytes_gzip));
      file_gzip.push_back(fetchAll(c, statics, gzip, sink));
    }
    const double n = double(pages.size());
    std::printf("bank pages of 200 questions (%d synthetic), %zu bytes each, median of %d rounds\n",
                questions, sample.size(), rounds);
    std::printf("  plain: %.0f pages/s; page / static file of the same size = %.2f\n",
                n / median(page_plain), median(file_plain) / median(page_plain));
    std::printf("  gzip:  %.0f pages/s; page / static file of the same size = %.2f\n",
                n / median(page_gzip), median(file_gzip) / median(page_gzip));
    kestrel::bench::reportFigure(
        kestrel::bench::atSize("bank page vs static file, plain", size).c_str(),
        median(file_plain) / median(page_plain), kestrel::bench::Goal::AtLeast, 0.5);
    kestrel::bench::reportFigure(
        kestrel::bench::atSize("bank page vs static file, gzip", size).c_str(),
        median(file_gzip) / median(page_gzip), kestrel::bench::Goal::AtLeast, 0.5);
    std::printf("  gzip pages / plain pages per second = %.2f; bytes gzip / plain = %.2f\n",
                median(page_plain) / median(page_gzip), double(bytes_gzip) / double(bytes_plain));
    server.stop();
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
