// What the in-process store benchmarks share, so each compares its store with
// the same baseline measured the same way: timing one call, the quantiles of
// the runs, a scratch folder, the core wired up to the outbox (timers that
// never fire unless told, so no delayed save lands mid-run), and the bare
// sqlite3 write a durable save is held against.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/net/outbox.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/state_notifier.h"
#include "core/store/database.h"
#include "core/testing/every_table.h"
#include "core/testing/manual_timers.h"

namespace kestrel::bench {

namespace fs = std::filesystem;

inline double ms(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

inline double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

inline double median(std::vector<double> v) {
  return quantile(std::move(v), 0.5);
}

// `make bench` passes a repeat count; each counts four runs here.
inline int runsFrom(int argc, char** argv) {
  return argc > 1 ? std::max(5, std::atoi(argv[1]) * 4) : 20;
}

// A folder of its own for one run, removed at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(fs::temp_directory_path() /
              ("kestrel-" + name + "-bench-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The core up to the outbox, as the app wires it; a benchmark adds its stores.
struct CoreRig {
  explicit CoreRig(const fs::path& dir)
      : db(io.get_executor(), timers, clock, dir),
        api(io.get_executor(), network, clock),
        outbox(io.get_executor(), db, api, clock) {
    testing::ownEveryTable(db);
  }

  // Runs what a measured call left queued, outside the timing.
  void settle() {
    io.restart();
    io.poll();
  }

  boost::asio::io_context io;
  runtime::SystemClock clock;
  testing::ManualTimers timers{io};
  runtime::CommandTable table;
  runtime::StateNotifier notifier{io.get_executor(), table,
                                  [](const std::string&, const nlohmann::json&) {}};
  store::Database db;
  net::NetworkStore network{notifier};
  net::ApiClient api;
  net::Outbox outbox;
};

// The least a durable save can cost: bare sqlite3 on the same file, one
// transaction of `rows` inserts through one prepared statement (`bind` fills
// row i), then `tail` (the remaining statements), the commit and a checkpoint.
inline void bareDurableWrite(const fs::path& file, const std::string& insert, int rows,
                             const std::function<void(sqlite3_stmt*, int)>& bind,
                             const std::string& tail) {
  sqlite3* raw = nullptr;
  sqlite3_open(file.c_str(), &raw);
  sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(raw, insert.c_str(), -1, &statement, nullptr);
  for (int i = 0; i < rows; ++i) {
    bind(statement, i);
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  const std::string rest = tail + " COMMIT; PRAGMA wal_checkpoint(TRUNCATE);";
  sqlite3_exec(raw, rest.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(raw);
}

}  // namespace kestrel::bench
