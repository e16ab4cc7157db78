// The outbox: everything the server must learn about the student's own work
// (finished sessions, setup changes, drill results, flagged questions) is
// written to the `outbox` table of the student's database first and delivered
// by passes, with back-off, so nothing is lost while offline or signed out.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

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
  // Also sends items whose next try lies in the future (sign-out's last pass).
  bool force = false;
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

  // Zeros when the database is closed.
  Counts counts();

  // One delivery pass; yields how many items were delivered and deleted.
  // Single flight: a call while a pass runs joins it and gets its result (its
  // own options are ignored).
  boost::asio::awaitable<int> drain(DrainOptions options = {});

  // Wait after the n-th failed delivery: min(6 h, 30 s x 2^n).
  static std::chrono::milliseconds backoff(int attempts);

 private:
  struct Flight;

  boost::asio::awaitable<int> pass(DrainOptions options);
  // Sends one item; the reply, or the call's failure.
  boost::asio::awaitable<json> deliver(const std::string& type, const json& payload);
  // Records what the reply says about the local record; the fresh account, or null.
  json applyReply(const std::string& type, const json& payload, const json& reply);
  void markRefused(const std::string& type, const json& payload);

  boost::asio::any_io_executor executor_;
  store::Database& database_;
  ApiClient& api_;
  const runtime::Clock& clock_;
  // Weak: the pass's own coroutine keeps it alive, and nothing outlives the loop.
  std::weak_ptr<Flight> running_;
};

// "2026-12-15T07:11:26.123Z": the instant in UTC with milliseconds.
std::string isoUtcMillis(std::chrono::system_clock::time_point at);

}  // namespace kestrel::net
