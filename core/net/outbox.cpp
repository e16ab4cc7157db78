#include "core/net/outbox.h"

#include <ctime>
#include <exception>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/net/api_client.h"
#include "core/net/outbox_tables.h"
#include "core/net/uuid.h"
#include "core/runtime/await_built.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/log.h"

namespace kestrel::net {

namespace asio = boost::asio;

namespace {

constexpr std::chrono::milliseconds kLongTimeout{30000};
// Sign-out's last pass: the student waits on it, so one slow delivery must not
// hold it long; an item cut off stays queued for the next sign-in.
constexpr std::chrono::milliseconds kLastPassDeadline{10000};
constexpr std::size_t kErrorChars = 200;

long long epochMs(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// The first `count` characters of a UTF-8 text, never cutting one in half.
std::string firstChars(const std::string& text, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80 && chars++ == count) return text.substr(0, i);
  }
  return text;
}

// A server refusal that trying again will not change.
bool isFinal(int status) {
  return status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429;
}

}  // namespace

std::string isoUtcMillis(std::chrono::system_clock::time_point at) {
  using namespace std::chrono;
  const auto ms = floor<milliseconds>(at);
  const auto secs = floor<seconds>(ms);
  const std::time_t t = system_clock::to_time_t(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>((ms - secs).count()));
  return text;
}

Outbox::Outbox(asio::any_io_executor executor, store::Database& database, ApiClient& api,
               const runtime::Clock& clock)
    : database_(database), api_(api), clock_(clock), passes_(std::move(executor)) {
  database_.ownTables(outboxTables());
}

Outbox::~Outbox() = default;

store::SetEntry Outbox::statement(std::string type, const json& payload,
                                  std::optional<std::string> id) const {
  return store::SetEntry{
      "INSERT OR REPLACE INTO outbox (id, type, payload, attempts, next_at, created_at) "
      "VALUES (?, ?, ?, 0, 0, ?)",
      json::array(
          {id ? *id : newUuid(), std::move(type), payload.dump(), isoUtcMillis(clock_.now())})};
}

std::string Outbox::enqueue(std::string type, const json& payload, std::optional<std::string> id) {
  store::SetEntry entry = statement(std::move(type), payload, std::move(id));
  std::string itemId = entry.values[0].get<std::string>();
  database_.run(entry.statement, entry.values);
  return itemId;
}

void Outbox::registerKind(const std::string& type, OutboxKind kind) {
  if (!kind.path) throw std::logic_error("Outbox kind without a path: " + type);
  if (!kinds_.emplace(type, std::move(kind)).second)
    throw std::logic_error("Outbox kind registered twice: " + type);
}

std::vector<store::SetEntry> Outbox::replaceStatements(const std::string& type,
                                                       const json& payload) const {
  return {{"DELETE FROM outbox WHERE type = ?", json::array({type})}, statement(type, payload)};
}

bool Outbox::hasQueued(const std::string& type) {
  return database_.isOpen() &&
         !database_
              .get("SELECT 1 AS queued FROM outbox WHERE type = ? LIMIT 1", json::array({type}))
              .is_null();
}

void Outbox::removeFailing() {
  database_.run("DELETE FROM outbox WHERE attempts >= ?", json::array({kFailingAttempts}));
}

Outbox::Counts Outbox::counts() {
  if (!database_.isOpen()) return {};
  const json row = database_.get(
      "SELECT COUNT(*) AS pending, COALESCE(SUM(attempts >= ?), 0) AS failing FROM outbox",
      json::array({kFailingAttempts}));
  return Counts{row.value("pending", 0), row.value("failing", 0)};
}

std::chrono::milliseconds Outbox::backoff(int attempts) {
  constexpr long long kCap = 21'600'000;  // six hours
  long long delay = 30'000;
  for (int i = 0; i < attempts && delay < kCap; ++i) delay *= 2;
  return std::chrono::milliseconds(std::min(delay, kCap));
}

asio::awaitable<int> Outbox::drain(DrainOptions options) {
  co_return co_await runtime::awaitBuilt(
      [&] { return passes_.run([this, options = std::move(options)] { return pass(options); }); });
}

asio::awaitable<int> Outbox::pass(DrainOptions options) {
  if (!database_.isOpen()) co_return 0;
  // The student whose items these are must still be the one signed in when a
  // reply comes back; otherwise nothing of it may be written anywhere.
  const runtime::Ticket owner = database_.ticket();

  const json items = options.force
                         ? database_.all(
                               "SELECT id, type, payload, attempts FROM outbox "
                               "ORDER BY created_at, rowid LIMIT ?",
                               json::array({kPassLimit}))
                         : database_.all(
                               "SELECT id, type, payload, attempts FROM outbox WHERE next_at <= ? "
                               "ORDER BY created_at, rowid LIMIT ?",
                               json::array({epochMs(clock_.now()), kPassLimit}));

  int sent = 0;
  for (const json& item : items) {
    const std::string id = item["id"].get<std::string>();
    const std::string type = item["type"].get<std::string>();
    const auto kind = kinds_.find(type);
    if (kind == kinds_.end()) {
      // Nothing here can send it, now or later: refused for good, like a 400.
      runtime::logLine("outbox", "dropping " + type + ": Unknown outbox item " + type);
      database_.run("DELETE FROM outbox WHERE id = ?", json::array({id}));
      continue;
    }
    std::exception_ptr failure;
    json payload;
    try {
      payload = json::parse(item["payload"].get<std::string>());
      RequestOptions call;
      if (kind->second.longCall) call.timeout = kLongTimeout;
      if (options.force) call.deadline = kLastPassDeadline;
      const json reply = co_await runtime::awaitBuilt([&] {
        return api_.apiPost(kind->second.path(payload),
                            kind->second.body ? kind->second.body(payload) : payload, call);
      });
      if (!owner) co_return sent;
      if (kind->second.accepted) kind->second.accepted(payload, reply);
      if (options.onAccount && reply.is_object() && reply.contains("account") &&
          reply["account"].is_object())
        options.onAccount(reply["account"]);
      database_.run("DELETE FROM outbox WHERE id = ?", json::array({id}));
      ++sent;
      continue;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!owner) co_return sent;

    int status = -1;
    std::string message = "Delivery failed";
    try {
      std::rethrow_exception(failure);
    } catch (const runtime::ApiError& e) {
      status = e.status();
      message = e.what();
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }

    // Offline: not an attempt; this and every later item wait as they are.
    if (status == 0) break;

    if (isFinal(status)) {
      runtime::logLine("outbox", "dropping " + type + ": " + message);
      database_.run("DELETE FROM outbox WHERE id = ?", json::array({id}));
      if (kind->second.refused) kind->second.refused(payload);
      continue;
    }

    const int attempts = item.value("attempts", 0) + 1;
    database_.run("UPDATE outbox SET attempts = ?, last_error = ?, next_at = ? WHERE id = ?",
                  json::array({attempts, firstChars(message, kErrorChars),
                               epochMs(clock_.now()) + backoff(attempts).count(), id}));
    // The session was refused: the sign-out that follows ends this pass too.
    if (status == 401) break;
  }
  co_return sent;
}

}  // namespace kestrel::net
