// The server's own SQLite database behind one lock. Every route reads and
// writes through with(), so the request threads never share the connection
// mid-statement and a route's statements run as one batch.
#pragma once

#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <mutex>

namespace devserver {

// The server's own database: users, hashed tokens and codes, delivered work.
// One connection shared by the request threads, one statement batch at a time.
class Storage {
 public:
  explicit Storage(const std::filesystem::path& dir);

  template <typename F>
  auto with(F&& f) {
    std::lock_guard lock(mutex_);
    return f(db_);
  }

 private:
  std::mutex mutex_;
  SQLite::Database db_;
};

}  // namespace devserver
