#include "core/store/database.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <stdexcept>

#include <SQLiteCpp/SQLiteCpp.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/log.h"
#include "core/runtime/private_files.h"
#include "core/runtime/timers.h"
#include "core/store/salvage.h"
#include "core/store/schema.h"
#include "core/store/sql_values.h"

namespace kestrel::store {

namespace fs = std::filesystem;
namespace asio = boost::asio;

namespace {

constexpr auto kSaveDelay = std::chrono::milliseconds(800);
constexpr const char* kNotOpen = "Database is not open";
// What reaches a screen when even a fresh database cannot be made; the
// engine's own text goes to the log only.
constexpr const char* kUnopenable =
    "Kestrel could not open your study data on this computer. Please restart Kestrel and try "
    "again.";

// Suffixes of the files that make up one database, the empty one being the main file. They are
// moved or deleted together, because a WAL left behind does not belong to a fresh file.
const char* const kCompanions[] = {"", "-wal", "-shm", "-journal"};

bool isDamaged(const SQLite::Exception& e) {
  // Extended SQLite codes keep the primary code in the low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff
  // is 11, SQLITE_CORRUPT.
  const int primary = e.getErrorCode() & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// UTC in a form fit for file names, such as 20270420T093000Z.
std::string stamp(runtime::Clock::TimePoint at) {
  const std::time_t t = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

}  // namespace

Database::Database(asio::any_io_executor executor, runtime::Timers& timers,
                   const runtime::Clock& clock, fs::path dbDir)
    : executor_(std::move(executor)), timers_(timers), clock_(clock), dbDir_(std::move(dbDir)) {}

Database::~Database() {
  cancelSave();
  try {
    close();
  } catch (...) {
    // Closing on shutdown must not throw; every commit is already durable.
  }
}

std::string Database::nameFor(const std::string& userId) {
  std::string name = "ks_";
  for (unsigned char c : userId) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
  }
  return name;
}

// User "crash-student-1" gets ks_crashstudent1SQLite.db, since nameFor() drops everything but
// ASCII letters and digits.
fs::path Database::fileFor(const std::string& userId) const {
  return dbDir_ / (nameFor(userId) + "SQLite.db");
}

std::unique_ptr<SQLite::Database> Database::openFile(const fs::path& file) {
  runtime::makePrivateFile(file);
  auto db = std::make_unique<SQLite::Database>(file.string(),
                                               SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db->exec("PRAGMA journal_mode=WAL");
  db->exec("PRAGMA synchronous=NORMAL");
  db->exec("PRAGMA foreign_keys=OFF");
  migrate(*db, tables_);
  return db;
}

void Database::quarantine(const fs::path& file) {
  // Taken once, so all the files of one database carry the same suffix and can be matched up
  // later.
  const std::string suffix = ".damaged-" + stamp(clock_.now());
  for (const char* companion : kCompanions) {
    const fs::path from = file.string() + companion;
    std::error_code ec;
    if (fs::exists(from, ec)) fs::rename(from, file.string() + companion + suffix, ec);
  }
  runtime::logLine("db", "database " + file.filename().string() + " is damaged; kept it as " +
                             file.filename().string() + suffix + " and started a fresh one");
}

std::unique_ptr<SQLite::Database> Database::replaceDamaged(
    const fs::path& file, std::unique_ptr<SQLite::Database> damaged) {
  Salvage salvage;
  try {
    if (!damaged)
      damaged = std::make_unique<SQLite::Database>(file.string(), SQLite::OPEN_READWRITE);
    salvage = salvageFrom(*damaged);
  } catch (const std::exception& e) {
    salvage.whole = false;
    runtime::logLine("db", std::string("could not read the damaged database: ") + e.what());
  }
  damaged.reset();
  quarantine(file);
  std::unique_ptr<SQLite::Database> fresh;
  try {
    fresh = openFile(file);
    carryOver(*fresh, salvage);
  } catch (const std::exception& e) {
    runtime::logLine("db", std::string("could not start a fresh database: ") + e.what());
    throw std::runtime_error(kUnopenable);
  }
  const auto kept = salvage.outbox.size() + salvage.sessions.size();
  runtime::logLine("db", "carried over " + std::to_string(kept) + " items of unsent work" +
                             (salvage.whole ? "" : "; some could not be read"));
  notice_ = json{{"kept", kept}, {"lostSome", !salvage.whole}};
  return fresh;
}

void Database::ownTables(TableSteps part) {
  for (const TableSteps& owned : tables_) {
    if (owned.area == part.area) return;
  }
  if (db_) recovering([&] { migrate(*db_, {part}); });
  tables_.push_back(std::move(part));
}

void Database::open(const std::string& userId) {
  if (userId.empty()) throw std::runtime_error("db.open: userId required");
  if (db_ && userId_ == userId) return;
  close();

  runtime::makePrivateDir(dbDir_);
  const fs::path file = fileFor(userId);
  bool replaced = false;
  try {
    db_ = openFile(file);
  } catch (const SQLite::Exception& e) {
    // A damaged file must not lock the student out of every later sign-in.
    if (!isDamaged(e)) throw;
    runtime::logLine("db", std::string("opening found the database damaged: ") + e.what());
    db_ = replaceDamaged(file, nullptr);
    replaced = true;
  }
  userId_ = userId;
  owner_.invalidate();
  scheduleSave();
  if (replaced) replaced_();
}

// Damage inside a file with a sound header shows only when a statement reads
// the damaged page; checking every page at open would cost each start-up a
// read of the whole file. The statement that meets it runs again on the
// fresh database, so the caller (a restore, a sign-in) carries on.
void Database::recovering(const std::function<void()>& work) {
  try {
    work();
    return;
  } catch (const SQLite::Exception& e) {
    if (!isDamaged(e) || !db_ || !userId_) throw;
    runtime::logLine("db", std::string("a statement found the database damaged: ") + e.what());
  }
  try {
    db_ = replaceDamaged(fileFor(*userId_), std::move(db_));
  } catch (...) {
    // No database at all beats a damaged one: the next sign-in tries again.
    db_.reset();
    userId_.reset();
    owner_.invalidate();
    throw;
  }
  scheduleSave();
  replaced_();
  work();
}

void Database::registerOperations(runtime::CommandTable& table) {
  table.target("db").op("takeNotice", [this] { return takeNotice(); });
}

json Database::takeNotice() {
  json notice = std::move(notice_);
  notice_ = nullptr;
  return notice;
}

void Database::close() {
  if (!db_) return;
  // Runs while the connection is still open, so writes made in it succeed. flush() comes after it
  // to checkpoint those writes and to cancel the save they scheduled.
  closing_();
  flush();
  db_.reset();
  userId_.reset();
  owner_.invalidate();
}

void Database::destroy(const std::string& userId) {
  try {
    // An open database is closed before its files are removed. Missing files are no error, and
    // exceptions are logged rather than passed on.
    if (userId_ == userId) close();
    const fs::path file = fileFor(userId);
    for (const char* companion : kCompanions) {
      std::error_code ec;
      fs::remove(file.string() + companion, ec);
    }
  } catch (const std::exception& e) {
    runtime::logLine("db", std::string("destroy failed: ") + e.what());
  }
}

SQLite::Database& Database::connection() {
  if (!db_) throw std::runtime_error(kNotOpen);
  return *db_;
}

json Database::all(const std::string& sql, const json& values) {
  json rows;
  recovering([&] {
    SQLite::Statement statement(connection(), sql);
    bindAll(statement, values);
    rows = json::array();
    const int columns = statement.getColumnCount();
    while (statement.executeStep()) {
      json row = json::object();
      for (int i = 0; i < columns; ++i) {
        row[statement.getColumnName(i)] = columnValue(statement.getColumn(i));
      }
      rows.push_back(std::move(row));
    }
  });
  return rows;
}

json Database::get(const std::string& sql, const json& values) {
  // Steps through every matching row and keeps the first, so a query that can match many should
  // carry its own LIMIT.
  json rows = all(sql, values);
  return rows.empty() ? json(nullptr) : std::move(rows.front());
}

void Database::run(const std::string& sql, const json& values) {
  recovering([&] {
    auto& db = connection();
    SQLite::Transaction tx(db);
    SQLite::Statement statement(db, sql);
    bindAll(statement, values);
    statement.exec();
    tx.commit();
  });
  scheduleSave();
}

void Database::runSet(const std::vector<SetEntry>& entries) {
  connection();
  if (entries.empty()) return;
  recovering([&] {
    auto& db = connection();
    SQLite::Transaction tx(db);
    // Bulk writes repeat one statement (a bank page is 200 inserts): prepare it once.
    std::optional<SQLite::Statement> statement;
    for (const auto& entry : entries) {
      if (statement && statement->getQuery() == entry.statement) {
        statement->reset();
        statement->clearBindings();
      } else {
        statement.emplace(db, entry.statement);
      }
      bindAll(*statement, entry.values);
      statement->exec();
    }
    statement.reset();
    tx.commit();
  });
  scheduleSave();
}

json Database::getMeta(const std::string& key, json fallback) {
  json row = get("SELECT value FROM meta WHERE key = ?", json::array({key}));
  // A missing row, a non-text value and text that is not JSON all give the fallback; a stored JSON
  // null is returned as null.
  if (row.is_null() || !row["value"].is_string()) return fallback;
  json parsed = json::parse(row["value"].get<std::string>(), nullptr, false);
  return parsed.is_discarded() ? fallback : parsed;
}

void Database::setMeta(const std::string& key, const json& value) {
  const SetEntry entry = metaEntry(key, value);
  run(entry.statement, entry.values);
}

// Returned as an entry, not run, so a meta write can join other statements in one runSet()
// transaction.
SetEntry Database::metaEntry(const std::string& key, const json& value) {
  return {"INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)",
          json::array({key, value.dump()})};
}

void Database::flush() {
  if (!db_) return;
  // This checkpoint covers what the waiting save would have done, so that save is dropped first.
  cancelSave();
  try {
    db_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    ++saves_;
  } catch (const std::exception& e) {
    // Nothing is lost: the commits are in the WAL; the next save tries again.
    runtime::logLine("db", std::string("save failed: ") + e.what());
  }
}

// A pending save is superseded rather than cancelled: it wakes, finds its
// ticket invalid and does nothing, which keeps the exact "800 ms after the
// last write" rule without racing a coroutine that has not started yet. The
// ticket also dies with this object, so a save never touches a gone connection.
void Database::cancelSave() {
  pendingSave_.invalidate();
}

void Database::scheduleSave() {
  // Each write restarts the wait: writes at 0, 300 and 600 ms lead to one save at about 1400 ms.
  // The ticket is taken now, not on waking, so a later write can invalidate it.
  cancelSave();
  asio::co_spawn(
      executor_,
      [this, ticket = pendingSave_.ticket()]() -> asio::awaitable<void> {
        co_await timers_.sleep(kSaveDelay);
        if (ticket.valid()) flush();
      },
      asio::detached);
}

}  // namespace kestrel::store
