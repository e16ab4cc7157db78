// The one connection to the signed-in student's database. Every store that
// keeps local data goes through it; none opens a database of its own.
//
// The database is a real SQLite file in WAL mode, so a committed transaction
// survives a crash of the program. "Saving" is a WAL checkpoint on the same
// schedule the rest of the app relies on: 800 ms after the last write, at once
// on flush(), when the window is hidden and on close.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime/hook_list.h"
#include "core/runtime/validity.h"

namespace SQLite {
class Database;
}

namespace kestrel::runtime {
class Clock;
class Timers;
}  // namespace kestrel::runtime

namespace kestrel::store {

using json = nlohmann::json;

// One statement of a runSet: SQL with "?" placeholders and the values bound to them.
struct SetEntry {
  std::string statement;
  json values = json::array();
};

class Database {
 public:
  Database(boost::asio::any_io_executor executor, runtime::Timers& timers,
           const runtime::Clock& clock, std::filesystem::path dbDir);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // "ks_" + the user id reduced to ASCII letters and digits.
  static std::string nameFor(const std::string& userId);
  std::filesystem::path fileFor(const std::string& userId) const;

  bool isOpen() const { return db_ != nullptr; }
  const std::optional<std::string>& userId() const { return userId_; }

  // Valid while the student whose database is open now stays the one open:
  // a reply that arrives after a sign-out or a change of student must not be
  // written anywhere. Closing cancels the operations bound to these tickets.
  runtime::Ticket ticket() const { return owner_.ticket(); }

  // Called just before the connection closes (sign-out, another student, the
  // app stopping), while writes still land: the last moment to save pending work.
  void onClosing(std::function<void()> hook) { closing_.add(std::move(hook)); }

  void open(const std::string& userId);
  void close();
  void destroy(const std::string& userId);

  // Rows as objects: column name (or alias) to number, string or null.
  json all(const std::string& sql, const json& values = json::array());
  json get(const std::string& sql, const json& values = json::array());
  void run(const std::string& sql, const json& values = json::array());
  void runSet(const std::vector<SetEntry>& entries);

  json getMeta(const std::string& key, json fallback = nullptr);
  void setMeta(const std::string& key, const json& value);
  // The write setMeta makes, for a set that must land with other writes.
  static SetEntry metaEntry(const std::string& key, const json& value);

  void flush();

  // Completed saves since construction (lets tests see the schedule).
  std::uint64_t saveCount() const { return saves_; }

 private:
  SQLite::Database& connection();
  std::unique_ptr<SQLite::Database> openFile(const std::filesystem::path& file);
  void quarantine(const std::filesystem::path& file);
  void scheduleSave();
  void cancelSave();

  boost::asio::any_io_executor executor_;
  runtime::Timers& timers_;
  const runtime::Clock& clock_;
  std::filesystem::path dbDir_;
  std::unique_ptr<SQLite::Database> db_;
  std::optional<std::string> userId_;
  std::uint64_t saves_ = 0;
  runtime::Validity owner_;
  // A newer write (or a save done meanwhile) supersedes the pending save.
  runtime::Validity pendingSave_;
  runtime::HookList<> closing_{"db"};
};

}  // namespace kestrel::store
