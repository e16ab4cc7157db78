// First install of a 20,000-question bank through kestrel-core from the dev
// server, against two baselines measured in the same run:
//  - questions per second as a ratio to a bare sqlite3 insert of the same rows
//    (same statement, schema and one transaction per page of 200);
//  - bytes received by the core (gzip, as it asks for) against the same
//    requests answered uncompressed.
//
//   scripts/test-session kestrel-bench-bank-install [RUNS] [QUESTIONS]
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <httplib.h>

#include "bench/bank_install_bench.h"
#include "bench/figure.h"

namespace {

using namespace kestrel::bench;
using kestrel::testing::CoreProcess;
using kestrel::testing::DevServerProcess;
using kestrel::testing::TempDir;

constexpr int kUsualQuestions = 20000;
constexpr const char* kInsert =
    "INSERT OR REPLACE INTO questions (id, subject, topic, year, difficulty, version, n, c) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

// Every page of every subject and the library, as the install asks for them.
std::vector<json> fetchBank(int port, const std::string& token, const std::string& encoding) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(60, 0);
  const httplib::Headers headers{{"Authorization", "Bearer " + token},
                                 {"Accept-Encoding", encoding}};
  auto get = [&](const std::string& path) {
    auto res = client.Get(path, headers);
    if (!res || res->status != 200) throw std::runtime_error("GET " + path + " failed");
    return res->body;
  };
  const json manifest = json::parse(get("/api/bank/manifest"));
  std::vector<json> pages;
  for (const auto& [subject, info] : manifest["subjects"].items()) {
    for (int page = 1;; ++page) {
      const std::string body = get("/api/bank/questions?subject=" + subject +
                                   "&page=" + std::to_string(page) + "&since=0");
      if (encoding != "identity") {
        // Compressed bodies are only counted, not read; the page count is the manifest's.
        if (page * 200 >= info["count"].get<int>()) break;
        continue;
      }
      pages.push_back(json::parse(body));
      if (pages.back().value("has_more", false) != true) break;
    }
  }
  get("/api/bank/library");
  return pages;
}

double bareInsert(const std::filesystem::path& file, const std::vector<json>& pages) {
  const auto start = Clock::now();
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE questions (id TEXT PRIMARY KEY, subject TEXT NOT NULL, topic TEXT,"
               " year INTEGER, difficulty TEXT, version INTEGER NOT NULL DEFAULT 1,"
               " n INTEGER NOT NULL DEFAULT 4, c TEXT NOT NULL);"
               "CREATE INDEX q_subject ON questions (subject, id);"
               "CREATE INDEX q_subject_topic ON questions (subject, topic);"
               "CREATE INDEX q_subject_year ON questions (subject, year);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr);
  auto text = [&](int at, const json& item, const char* key) {
    if (item.contains(key) && item[key].is_string()) {
      const auto& s = item[key].get_ref<const std::string&>();
      sqlite3_bind_text(stmt, at, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(stmt, at);
    }
  };
  for (const auto& page : pages) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& item : page["data"]) {
      text(1, item, "id");
      text(2, item, "subject");
      text(3, item, "topic");
      if (item.contains("year"))
        sqlite3_bind_int(stmt, 4, item["year"].get<int>());
      else
        sqlite3_bind_null(stmt, 4);
      text(5, item, "difficulty");
      sqlite3_bind_int(stmt, 6, item.value("v", 1));
      sqlite3_bind_int(stmt, 7, item.value("n", 4));
      text(8, item, "c");
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(stmt);
  sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  sqlite3_close(db);
  return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int questions = argc > 2 ? std::max(1000, std::atoi(argv[2])) : kUsualQuestions;
  const std::string size = std::to_string(questions / 1000) + "k questions";
  try {
    TempDir content;  // no sample bank: exactly the synthetic questions
    DevServerProcess server({"--synthetic", std::to_string(questions)}, content.str());
    CountingProxy proxy(compiledApiPort(), server.port());
    const std::string token = tokenFor(server);

    proxy.resetCounts();
    const std::vector<json> pages = fetchBank(compiledApiPort(), token, "identity");
    const long long plainBytes = proxy.toClient;
    proxy.resetCounts();
    fetchBank(compiledApiPort(), token, "gzip");
    const long long gzipDirectBytes = proxy.toClient;

    std::vector<double> ours, bare;
    long long coreBytes = 0;
    int coreRequests = 0;
    for (int run = 0; run < runs; ++run) {
      TempDir home;
      CoreProcess core(coreOptions(home.str()));
      signInThroughCore(core, server);
      proxy.resetCounts();
      ours.push_back(timedSync(core));
      coreBytes = proxy.toClient;
      coreRequests = proxy.requests;
      core.call("quit");
      TempDir bareDir;
      bare.push_back(bareInsert(bareDir.path() / "bare.db", pages));
    }

    const double oursQps = questions / median(ours);
    const double bareQps = questions / median(bare);
    std::printf("first install of %d questions through kestrel-core (%d runs, median)\n", questions,
                runs);
    std::printf(
        "  sync run %.3f s = %.0f questions/s (%d requests); bare sqlite3 insert %.3f s = "
        "%.0f questions/s\n",
        median(ours), oursQps, coreRequests, median(bare), bareQps);
    reportFigure(atSize("first install vs bare sqlite3 insert", size).c_str(), oursQps / bareQps,
                 Goal::AtLeast, 0.8);
    std::printf(
        "  bytes received: core with gzip %lld, same requests plain %lld, gzip direct %lld\n",
        coreBytes, plainBytes, gzipDirectBytes);
    std::printf("  bytes ratio gzip / plain = %.3f\n",
                static_cast<double>(coreBytes) / static_cast<double>(plainBytes));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bank install bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
