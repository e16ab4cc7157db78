/*
 * Keeps the session record in the host's secret store and remembers it in known_, so that repeated
 * reads need no host call. Every operation goes through secretCommand, which turns a failed reply
 * into an exception; readSession alone catches it. known_ has three states: unset (ask the host),
 * set but empty (known to have no session) and set with a session. Writing or removing the session
 * unsets it first and fills it only after the host has succeeded.
 */
#include "core/account/secret_vault.h"

#include <stdexcept>
#include <utility>

#include "core/runtime/host_call.h"
#include "core/runtime/log.h"

namespace kestrel::account {

namespace {

using json = nlohmann::json;

// Part of every stored name: with another prefix, records already stored would no longer be found.
constexpr const char* kPrefix = "kestrel.";
constexpr const char* kGet = "secret_get";
constexpr const char* kSet = "secret_set";
constexpr const char* kDelete = "secret_delete";

// Runs one secret command; a failure becomes an exception carrying its text.
boost::asio::awaitable<json> secretCommand(boost::asio::io_context& io, runtime::HostServices& host,
                                           const char* cmd, json args) {
  runtime::Reply reply = co_await runtime::callHost(io, host, cmd, std::move(args));
  if (!reply.ok) throw std::runtime_error(reply.error);
  co_return std::move(reply.value);
}

}  // namespace

std::string sessionToText(const Session& session) {
  nlohmann::ordered_json record{{"userId", session.userId}, {"token", session.token}};
  // Left out when absent, which sessionFromText reads back as no expiry.
  if (session.tokenExpiresAt) record["tokenExpiresAt"] = *session.tokenExpiresAt;
  return record.dump();
}

std::optional<Session> sessionFromText(const std::string& text) {
  // With exceptions off, broken JSON gives a discarded value, which is not an object and so fails
  // the next check.
  const json record = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!record.is_object()) return std::nullopt;
  const auto userId = record.find("userId");
  const auto token = record.find("token");
  if (userId == record.end() || !userId->is_string() || token == record.end() ||
      !token->is_string()) {
    return std::nullopt;
  }
  Session session{userId->get<std::string>(), token->get<std::string>(), std::nullopt};
  const auto expires = record.find("tokenExpiresAt");
  if (expires != record.end() && !expires->is_null()) {
    // A missing or null expiry is accepted, but one of another type, such as a number, rejects the
    // whole record.
    if (!expires->is_string()) return std::nullopt;
    session.tokenExpiresAt = expires->get<std::string>();
  }
  return session;
}

SecretVault::SecretVault(boost::asio::io_context& io, runtime::HostServices& host)
    : io_(io), host_(host) {}

boost::asio::awaitable<std::optional<std::string>> SecretVault::getString(std::string name) {
  json args{{"name", kPrefix + name}};
  const json value = co_await secretCommand(io_, host_, kGet, std::move(args));
  // A successful reply without a string means no value; a failed command has already thrown.
  if (!value.is_string()) co_return std::nullopt;
  co_return value.get<std::string>();
}

boost::asio::awaitable<void> SecretVault::setString(std::string name, std::string value) {
  json args{{"name", kPrefix + name}, {"value", std::move(value)}};
  co_await secretCommand(io_, host_, kSet, std::move(args));
}

boost::asio::awaitable<void> SecretVault::remove(std::string name) {
  const bool session = name == kSessionName;
  if (session) known_.reset();
  json args{{"name", kPrefix + name}};
  co_await secretCommand(io_, host_, kDelete, std::move(args));
  // Sets the outer optional around an empty inner one, so the next read answers "no session" from
  // memory. If the delete throws, known_ stays unset and the next read asks the host.
  if (session) known_.emplace(std::nullopt);
}

boost::asio::awaitable<std::optional<Session>> SecretVault::readSession() {
  if (known_) co_return *known_;
  std::optional<std::string> text;
  try {
    text = co_await getString(kSessionName);
  } catch (const std::exception& e) {
    // The host's text names the failure, never the secret.
    runtime::logLine("secrets", std::string("could not read the session: ") + e.what());
    // known_ stays unset, so a later call tries the host again.
    co_return std::nullopt;
  }
  // A missing or unreadable record is remembered too, as no session.
  known_.emplace(text ? sessionFromText(*text) : std::nullopt);
  co_return *known_;
}

// The reference is used after a suspension, so the caller must keep the session alive until this
// completes.
boost::asio::awaitable<void> SecretVault::writeSession(const Session& session) {
  // A write that fails may or may not have landed: the next read asks the keyring.
  known_.reset();
  co_await setString(kSessionName, sessionToText(session));
  known_.emplace(session);
}

boost::asio::awaitable<void> SecretVault::updateSessionToken(std::string token,
                                                             std::optional<std::string> expiresAt) {
  std::optional<Session> session = co_await readSession();
  if (!session) co_return;
  session->token = std::move(token);
  // An empty expiresAt clears the old expiry; the userId stays as stored.
  session->tokenExpiresAt = std::move(expiresAt);
  co_await writeSession(*session);
  // Reached only if the write succeeded; a failed one throws past it.
  onTokenRenewed(session->token);
}

}  // namespace kestrel::account
