// The outbox: everything the server must learn about the student's own work
// (finished sessions, setup changes, drill results, flagged questions) is
// written to the `outbox` table of the student's database first and delivered
// by passes, with back-off, so nothing is lost while offline or signed out.
//
// The outbox owns the table, the order, the back-off and the drop rules; it
// knows no area. Each area registers its item kinds: where an item goes and
// what to record locally when the server accepts or refuses it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/runtime/single_flight.h"
#include "core/store/database.h"

namespace kestrel::runtime {
class Clock;
}

namespace kestrel::net {

class ApiClient;

using json = nlohmann::json;

struct OutboxCounts {
  int pending = 0;  // every queued item
  int failing = 0;  // items with 5 or more failed deliveries
};

struct OutboxDrainOptions {
  // Given each fresh account record a reply carries (the sync run applies it
  // to the "user" store).
  std::function<void(const json& account)> onAccount;
  // Also sends items whose next try lies in the future, each call with a short
  // deadline (sign-out's last pass, which the student waits on).
  bool force = false;
};

// One kind of item, registered by the area that queues it.
struct OutboxKind {
  // The POST path under the API base for an item's payload.
  std::function<std::string(const json& payload)> path;
  // The request body; the payload itself when unset.
  std::function<json(const json& payload)> body;
  // Slow replies (a batch recorded server-side) get the long time limit.
  bool longCall = false;
  // The server took the item: record what its reply says. Throwing an
  // ApiError here treats the reply as that failure (e.g. "try again later").
  std::function<void(const json& payload, const json& reply)> accepted;
  // The server refused the item for good: record that locally.
  std::function<void(const json& payload)> refused;
};

class Outbox {
 public:
  using Counts = OutboxCounts;
  using DrainOptions = OutboxDrainOptions;

  static constexpr int kFailingAttempts = 5;
  static constexpr int kPassLimit = 50;

  Outbox(boost::asio::any_io_executor executor, store::Database& database, ApiClient& api,
         const runtime::Clock& clock);
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // The INSERT OR REPLACE of one item, not run: writers add it to the
  // transaction of their own change. `id` defaults to a new UUID. Replacing a
  // queued id resets its attempts and moves it to the end of the order.
  store::SetEntry statement(std::string type, const json& payload,
                            std::optional<std::string> id = {}) const;

  // Runs that statement at once (synchronous: SQLite calls are) and returns the
  // id. Throws on a database failure, a closed database included.
  std::string enqueue(std::string type, const json& payload, std::optional<std::string> id = {});

  // Registers the kind of item `type`; once per type, while the core is wired.
  void registerKind(const std::string& type, OutboxKind kind);

  // Statements that drop every queued item of `type` and queue this one in its
  // place (for items where only the newest matters, like the setup).
  std::vector<store::SetEntry> replaceStatements(const std::string& type,
                                                 const json& payload) const;
  // Whether an item of `type` waits; false when the database is closed.
  bool hasQueued(const std::string& type);
  // Drops the items that failed kFailingAttempts times or more.
  void removeFailing();

  // Zeros when the database is closed.
  Counts counts();

  // One delivery pass; yields how many items were delivered and deleted.
  // Single flight: a call while a pass runs joins it and gets its result (its
  // own options are ignored). Items of an unregistered type wait untouched.
  boost::asio::awaitable<int> drain(DrainOptions options = {});

  // Wait after the n-th failed delivery: min(6 h, 30 s x 2^n).
  static std::chrono::milliseconds backoff(int attempts);

 private:
  boost::asio::awaitable<int> pass(DrainOptions options);

  store::Database& database_;
  ApiClient& api_;
  const runtime::Clock& clock_;
  std::map<std::string, OutboxKind> kinds_;
  runtime::SingleFlight<int> passes_;
};

// "2026-12-15T07:11:26.123Z": the instant in UTC with milliseconds.
std::string isoUtcMillis(std::chrono::system_clock::time_point at);

}  // namespace kestrel::net
