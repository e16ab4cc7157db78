#include "core/net/outbox.h"

#include <ctime>
#include <exception>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/net/api_client.h"
#include "core/net/base_url.h"
#include "core/net/uuid.h"
#include "core/runtime/clock.h"
#include "core/runtime/errors.h"
#include "core/runtime/log.h"

namespace kestrel::net {

namespace asio = boost::asio;

namespace {

constexpr std::chrono::milliseconds kLongTimeout{30000};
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

std::string textOr(const json& record, const char* key, std::string fallback = {}) {
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : fallback;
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

// The running pass, shared with callers that join it.
struct Outbox::Flight {
  explicit Flight(const asio::any_io_executor& executor)
      : done(executor, asio::steady_timer::time_point::max()) {}
  asio::steady_timer done;  // cancelled when the pass ends, which wakes the joiners
  bool finished = false;
  int sent = 0;
  std::exception_ptr error;
};

Outbox::Outbox(asio::any_io_executor executor, store::Database& database, ApiClient& api,
               const runtime::Clock& clock)
    : executor_(std::move(executor)), database_(database), api_(api), clock_(clock) {}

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
  if (auto flight = running_.lock()) {
    if (!flight->finished) co_await flight->done.async_wait(asio::as_tuple(asio::use_awaitable));
    if (flight->error) std::rethrow_exception(flight->error);
    co_return flight->sent;
  }
  auto flight = std::make_shared<Flight>(executor_);
  running_ = flight;
  try {
    flight->sent = co_await pass(std::move(options));
  } catch (...) {
    flight->error = std::current_exception();
  }
  flight->finished = true;
  running_.reset();
  flight->done.cancel();
  if (flight->error) std::rethrow_exception(flight->error);
  co_return flight->sent;
}

asio::awaitable<int> Outbox::pass(DrainOptions options) {
  if (!database_.isOpen()) co_return 0;
  const auto owner = database_.userId();
  // The student whose items these are must still be the one signed in when a
  // reply comes back; otherwise nothing of it may be written anywhere.
  auto stillOwner = [&] { return database_.isOpen() && database_.userId() == owner; };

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
    std::exception_ptr failure;
    json payload;
    try {
      payload = json::parse(item["payload"].get<std::string>());
      const json reply = co_await deliver(type, payload);
      if (!stillOwner()) co_return sent;
      const json account = applyReply(type, payload, reply);
      if (options.onAccount && account.is_object()) options.onAccount(account);
      database_.run("DELETE FROM outbox WHERE id = ?", json::array({id}));
      ++sent;
      continue;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!stillOwner()) co_return sent;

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
      markRefused(type, payload);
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

asio::awaitable<json> Outbox::deliver(const std::string& type, const json& payload) {
  RequestOptions longCall;
  longCall.timeout = kLongTimeout;
  if (type == "session") {
    json body{{"sessions", json::array({payload})}};
    co_return co_await api_.apiPost("/sync/sessions", std::move(body), longCall);
  }
  if (type == "setup") co_return co_await api_.apiPost("/auth/setup", payload);
  if (type == "words") co_return co_await api_.apiPost("/words/results", payload, longCall);
  if (type == "flag") {
    const json note = payload.is_object() && payload.contains("note") ? payload["note"] : json();
    const json reason =
        payload.is_object() && payload.contains("reason") ? payload["reason"] : json();
    json body{{"reason", reason}, {"note", note}};
    const std::string path =
        "/questions/" + percentEncode(textOr(payload, "question_id")) + "/flag";
    co_return co_await api_.apiPost(path, std::move(body));
  }
  throw runtime::ApiError(400, "Unknown outbox item " + type);
}

json Outbox::applyReply(const std::string& type, const json& payload, const json& reply) {
  const json none;
  if (type == "session") {
    json first;
    if (reply.is_object() && reply.contains("results") && reply["results"].is_array() &&
        !reply["results"].empty())
      first = reply["results"][0];
    const std::string status = textOr(first, "status");
    if (status == "retry") throw runtime::ApiError(503, "Server could not record the exam yet");
    database_.run("UPDATE sessions SET synced = ? WHERE id = ?",
                  json::array({status == "rejected" ? -1 : 1, textOr(payload, "id")}));
  } else if (type == "words") {
    if (payload.is_object() && payload.contains("drill_date") &&
        payload["drill_date"].is_string()) {
      const json xp = reply.is_object() && reply.contains("xp") && reply["xp"].is_number()
                          ? reply["xp"]
                          : json();
      database_.run(
          "UPDATE word_drills SET synced = ?, xp = COALESCE(?, xp) WHERE date = ?",
          json::array({textOr(reply, "status") == "rejected" ? -1 : 1, xp, payload["drill_date"]}));
    }
  } else if (type == "flag") {
    return none;
  }
  if (reply.is_object() && reply.contains("account") && reply["account"].is_object())
    return reply["account"];
  return none;
}

void Outbox::markRefused(const std::string& type, const json& payload) {
  if (type == "session") {
    database_.run("UPDATE sessions SET synced = -1 WHERE id = ?",
                  json::array({textOr(payload, "id")}));
  } else if (type == "words" && payload.is_object() && payload.contains("drill_date") &&
             payload["drill_date"].is_string()) {
    database_.run("UPDATE word_drills SET synced = -1 WHERE date = ?",
                  json::array({payload["drill_date"]}));
  }
}

}  // namespace kestrel::net
