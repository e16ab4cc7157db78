// The secret vault, the core's side of the desktop's secret store: a small
// key-value facade over the host's secret commands, and the one record kept
// there, the credential record (the signed-in user and their bearer token).
// No snapshot and nothing the page mirrors, so it is not one of the stores.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "core/runtime/host_services.h"

#include "core/runtime/hook_list.h"

namespace kestrel::account {

struct Session {
  std::string userId;
  std::string token;
  // As the server sent it; absent means the token is never renewed.
  std::optional<std::string> tokenExpiresAt;

  bool operator==(const Session&) const = default;
};

// The record's JSON text, and back; a text that is not a whole record reads as absent.
std::string sessionToText(const Session& session);
std::optional<Session> sessionFromText(const std::string& text);

class SecretVault {
 public:
  // Bare name of the credential record; it reaches the host as "kestrel.session".
  static constexpr const char* kSessionName = "session";

  SecretVault(boost::asio::io_context& io, runtime::HostServices& host);

  // Callers pass bare names; the "kestrel." prefix is added here. A failed host
  // command throws std::runtime_error with its error text; nothing is retried.
  boost::asio::awaitable<std::optional<std::string>> getString(std::string name);
  boost::asio::awaitable<void> setString(std::string name, std::string value);
  boost::asio::awaitable<void> remove(std::string name);

  // Never fails: a failed read or an unreadable record gives no session, so
  // boot falls back to signed out. Only the core writes the record (the page is
  // refused it), so after one good read or a write it answers from memory:
  // every sync run asks for the token's expiry, and the keyring is a round trip
  // through the host and the desktop's secret service.
  boost::asio::awaitable<std::optional<Session>> readSession();
  // Failures pass to the caller (sign-in then fails).
  boost::asio::awaitable<void> writeSession(const Session& session);
  // Rewrites the stored record with the renewed token and tells
  // onTokenRenewed; without a stored record (signed out meanwhile) does nothing.
  boost::asio::awaitable<void> updateSessionToken(std::string token,
                                                  std::optional<std::string> expiresAt);

  // Hears a renewed token once the record holds it (the API client takes it).
  runtime::HookList<const std::string&> onTokenRenewed{"secrets"};

 private:
  boost::asio::io_context& io_;
  runtime::HostServices& host_;
  // The record as last read or written; unset until then or after a failed write.
  std::optional<std::optional<Session>> known_;
};

}  // namespace kestrel::account
