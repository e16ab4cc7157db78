// The one connection to the signed-in student's database. Every store that
// keeps local data goes through it; none opens a database of its own.
//
// The database is a real SQLite file in WAL mode, so a committed transaction
// survives a crash of the program. "Saving" is a WAL checkpoint on the same
// schedule the rest of the app relies on: 800 ms after the last write, at once
// on flush(), when the window is hidden and on close.
//
// A damaged file (found at open, or by the first statement that meets a
// damaged page) never locks the student out: what it still yields of unsent
// work is carried into a fresh database, the file is set aside beside it, the
// failed statement runs again on the fresh one, and a notice waits for the
// page to tell the student.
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
#include "core/store/schema.h"

namespace SQLite {
class Database;
}

namespace kestrel::runtime {
class Clock;
class CommandTable;
class Timers;
}  // namespace kestrel::runtime

namespace kestrel::store {

using json = nlohmann::json;

// Sent to the page when a damaged database has been replaced; the notice
// itself is taken through "db" takeNotice.
inline constexpr const char* kReplacedEvent = "core://database-replaced";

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
  // Called once a damaged database has been replaced by a fresh one (the bank
  // must download again). Runs inside the statement that found the damage:
  // a listener posts its work rather than calling back in.
  void onReplaced(std::function<void()> hook) { replaced_.add(std::move(hook)); }

  // Target "db": takeNotice. The notice of the last replacement, once:
  // {kept: items of unsent work carried over, lostSome: whether some could not
  // be read}, or null. It outlives a sign-out, so a restore that signed the
  // student out still lets the sign-in screen tell them.
  void registerOperations(runtime::CommandTable& table);
  json takeNotice();

  // An area hands over its tables' steps, once, before the student's file is
  // opened (a store does it in its constructor); a part handed over while a
  // file is open is brought up to date in it at once.
  void ownTables(TableSteps part);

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
  // Salvages from `damaged` (or the file itself when null), sets the file
  // aside and opens a fresh one with the salvage in it. Throws a plain
  // message when no fresh database could be made.
  std::unique_ptr<SQLite::Database> replaceDamaged(const std::filesystem::path& file,
                                                   std::unique_ptr<SQLite::Database> damaged);
  // Runs `work`; when it meets a damaged page, replaces the open database and
  // runs it once more.
  void recovering(const std::function<void()>& work);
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
  runtime::HookList<> replaced_{"db"};
  json notice_;
  std::vector<TableSteps> tables_;
};

}  // namespace kestrel::store
