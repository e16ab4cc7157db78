// Local database costs, each as a ratio to a baseline measured in the same run:
//  - bulk insert through runSet (pages of 200 rows) vs a bare sqlite3
//    prepared-statement loop doing the same inserts in the same pages;
//  - one save (flush) after a 200-row transaction on a ~30 MB database vs
//    that transaction's commit alone.
#include <sqlite3.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "core/runtime/clock.h"
#include "core/runtime/timers.h"
#include "core/store/database.h"
#include "core/testing/every_table.h"
#include "core/testing/manual_timers.h"

namespace {

namespace fs = std::filesystem;
using kestrel::store::Database;
using kestrel::store::SetEntry;
using Clock = std::chrono::steady_clock;

// Both counts of pages come from whole division by kPage, so kRows has to stay a multiple of it:
// 20000 / 200 gives 100 transactions on each side.
constexpr int kRows = 20000;
constexpr int kPage = 200;
// Both sides run this same text. A repeated id replaces its row instead of failing, so callers
// must pass fresh ids to measure plain inserts.
constexpr const char* kInsert =
    "INSERT OR REPLACE INTO questions (id, subject, topic, year, difficulty, version, n, c) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

// Options are appended until the body reaches 1000 bytes, each ending in a comma; the last comma
// then becomes the closing bracket. For i = 0 the 37-byte head takes 32 options of 31 bytes, 1030
// bytes with the final brace.
std::string content(int i) {
  std::string body = R"({"body":"Question )" + std::to_string(i) + R"( text","options":[)";
  while (body.size() < 1000) body += R"("an option of moderate length",)";
  body.back() = ']';
  return body + "}";
}

double seconds(const std::function<void()>& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy, so the caller's samples keep their order. An even count yields the upper middle
// value (1, 2, 3, 4 gives 3), and an empty vector is not allowed.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Members are built in declaration order and destroyed in reverse, so db must stay last: its
// constructor is handed io, timers and clock.
struct Fixture {
  explicit Fixture(const fs::path& dir) : db(io.get_executor(), timers, clock, dir) {
    kestrel::testing::ownEveryTable(db);
  }
  boost::asio::io_context io;
  kestrel::runtime::SystemClock clock;
  kestrel::testing::ManualTimers timers{io};  // never advanced: no scheduled saves mid-run
  Database db;
};

// Each page goes to runSet as one set. Rows beyond a whole number of pages are dropped, and ids
// run from offset upwards, so ranges of separate calls must not overlap.
void insertPages(Database& db, int rows, int offset) {
  for (int page = 0; page < rows / kPage; ++page) {
    std::vector<SetEntry> entries;
    entries.reserve(kPage);
    for (int r = 0; r < kPage; ++r) {
      const int i = offset + page * kPage + r;
      entries.push_back({kInsert,
                         {"q" + std::to_string(i), "physics", "motion", 2000 + i % 20, "easy", 1, 4,
                          content(i)}});
    }
    db.runSet(entries);
  }
}

void bareInsert(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE IF NOT EXISTS questions (id TEXT PRIMARY KEY, subject TEXT NOT NULL,"
               " topic TEXT, year INTEGER, difficulty TEXT, version INTEGER NOT NULL DEFAULT 1,"
               " n INTEGER NOT NULL DEFAULT 4, c TEXT NOT NULL);"
               "CREATE INDEX IF NOT EXISTS q_subject ON questions (subject);"
               "CREATE INDEX IF NOT EXISTS q_subject_topic ON questions (subject, topic);"
               "CREATE INDEX IF NOT EXISTS q_subject_year ON questions (subject, year);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  // Preparing needs the table to exist, hence after the schema; the one statement then serves
  // every row.
  sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr);
  for (int page = 0; page < kRows / kPage; ++page) {
    // Without an explicit transaction each step would commit by itself, and the page size would no
    // longer match the other side.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int r = 0; r < kPage; ++r) {
      const int i = page * kPage + r;
      const std::string id = "q" + std::to_string(i);
      const std::string c = content(i);
      // SQLITE_TRANSIENT has sqlite copy the text, since bindings outlive the reset while id and c
      // end with the iteration. The literals need no copy.
      sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 2, "physics", -1, SQLITE_STATIC);
      sqlite3_bind_text(stmt, 3, "motion", -1, SQLITE_STATIC);
      sqlite3_bind_int(stmt, 4, 2000 + i % 20);
      sqlite3_bind_text(stmt, 5, "easy", -1, SQLITE_STATIC);
      sqlite3_bind_int(stmt, 6, 1);
      sqlite3_bind_int(stmt, 7, 4);
      sqlite3_bind_text(stmt, 8, c.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(stmt);
      // A stepped statement must be reset before it accepts new bindings.
      sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  // sqlite3_close refuses with SQLITE_BUSY while a statement is still open.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so median gets at least one sample.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path dir =
      fs::temp_directory_path() / ("kestrel-store-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);

  std::vector<double> ours, bare;
  for (int run = 0; run < runs; ++run) {
    fs::remove_all(dir / "a");
    fs::remove_all(dir / "b");
    // sqlite3_open creates a missing file but not a missing folder.
    fs::create_directories(dir / "b");
    // Opening and closing are timed on both sides, along with the inserts.
    ours.push_back(seconds([&] {
      Fixture f(dir / "a");
      f.db.open("bench");
      insertPages(f.db, kRows, 0);
      f.db.close();
    }));
    bare.push_back(seconds([&] { bareInsert(dir / "b" / "bare.db"); }));
  }
  std::printf("bulk insert, %d rows of ~1 KB in pages of %d: runSet %.3f s, bare sqlite3 %.3f s\n",
              kRows, kPage, median(ours), median(bare));
  // Throughput is the inverse of time, so the bare median goes on top: 0.8 s bare against 1.0 s
  // gives 0.80.
  std::printf("  throughput ratio runSet / bare sqlite3 = %.2f (goal >= 0.8)\n",
              median(bare) / median(ours));

  // Save cost on a ~30 MB database.
  fs::remove_all(dir / "a");
  Fixture f(dir / "a");
  f.db.open("bench");
  insertPages(f.db, 18000, 0);  // about 30 MB with its indexes
  f.db.flush();
  std::vector<double> commitOnly, commitAndSave;
  for (int run = 0; run < runs * 4; ++run) {
    // Each round uses 400 new ids, above the 18000 already stored: run 0 commits from 100000 and
    // saves from 100200, run 1 starts at 100400.
    const int offset = 100000 + run * kPage * 2;
    commitOnly.push_back(seconds([&] { insertPages(f.db, kPage, offset); }));
    // Untimed, so the next timed save doesn't also carry the commit-only page.
    f.db.flush();
    commitAndSave.push_back(seconds([&] {
      insertPages(f.db, kPage, offset + kPage);
      f.db.flush();
    }));
  }
  const auto size = fs::file_size(f.db.fileFor("bench"));
  std::printf(
      "save after a %d-row transaction on a %.1f MB database: commit %.2f ms, "
      "commit + save %.2f ms\n",
      kPage, size / 1e6, median(commitOnly) * 1e3, median(commitAndSave) * 1e3);
  std::printf("  ratio (commit + save) / commit = %.2f\n",
              median(commitAndSave) / median(commitOnly));
  // Closed before its folder is deleted, because f itself lives until main returns.
  f.db.close();
  fs::remove_all(dir);
  return 0;
}
