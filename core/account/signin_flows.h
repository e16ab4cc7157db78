// Module "auth": the browser sign-in (PKCE through the system browser and a
// "kestrelapp:" callback link), completing it, restoring the session at boot
// without the network, signing out and deleting the account.
//
// The bearer token never reaches the page: startSignIn answers the exchange's
// reply without `token` and `token_expires_at`, and the core keeps them until
// completeSignIn.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/net/api_client.h"

namespace kestrel::runtime {
struct Context;
class CommandTable;
}  // namespace kestrel::runtime

namespace kestrel::store {
class Database;
}

namespace kestrel::net {
class Outbox;
}

namespace kestrel::account {

class SecretVault;
class UserStore;

using json = nlohmann::json;

inline constexpr const char* kSignedOutEvent = "core://signed-out";
inline constexpr const char* kCancelledMessage = "Sign-in was cancelled.";
inline constexpr const char* kIncompleteMessage = "Sign-in response was incomplete.";
inline constexpr const char* kReferralKey = "kestrel.ref";

// What the sign-in flows work with. `webOrigin` is where "/auth/desktop/start"
// lives (the API base URL, its final "/api" is dropped).
struct SignInDeps {
  runtime::Context& context;
  store::Database& database;
  net::ApiClient& api;
  net::Outbox& outbox;
  UserStore& user;
  SecretVault& secrets;
  std::string webOrigin;
};

// The shape the sign-in page accepts for a referral code: 4 to 20 ASCII letters or digits.
bool isReferralCode(std::string_view code);

class SignInFlows {
 public:
  static constexpr const char* kTarget = "auth";

  explicit SignInFlows(SignInDeps deps);
  ~SignInFlows();
  SignInFlows(const SignInFlows&) = delete;
  SignInFlows& operator=(const SignInFlows&) = delete;

  // Target "auth": startSignIn, handleAuthCallback {url}, cancelBrowserSignIn,
  // completeSignIn {response}, restoreSession, signOut {remote?, reason?},
  // deleteAccount.
  void registerOperations(runtime::CommandTable& table);

  // Opens the start page in the browser and waits (without a time limit) for
  // the callback or a cancel. The answer carries no token.
  boost::asio::awaitable<json> startSignIn();
  // True when `url` was taken as the pending sign-in's callback.
  boost::asio::awaitable<bool> handleAuthCallback(std::string url);
  void cancelBrowserSignIn();
  // {isNew, account}. The token is the one the core holds from the last
  // exchange, for the same user; a token in `response` is ignored.
  boost::asio::awaitable<json> completeSignIn(json response);
  boost::asio::awaitable<bool> restoreSession();
  // Safe to run twice at once: only the run that clears a session tells the
  // page (event "core://signed-out" {reason}).
  boost::asio::awaitable<void> signOut(bool remote = true,
                                       std::optional<std::string> reason = std::nullopt);
  boost::asio::awaitable<void> deleteAccount();

  // The credential record as the API client's token renewal reads and writes it.
  net::CredentialAccess credentials();

  // The app stops: the waiting sign-in holds a timer of the loop, let it go first.
  void stop();

  // Whether a browser sign-in is waiting for its callback.
  bool waiting() const;

 private:
  struct Pending;
  struct Held;

  void finish(const std::shared_ptr<Pending>& pending, json response, std::exception_ptr error);
  void resetLocalStores();

  runtime::Context& context_;
  store::Database& database_;
  net::ApiClient& api_;
  net::Outbox& outbox_;
  UserStore& user_;
  SecretVault& secrets_;
  std::string webOrigin_;
  std::shared_ptr<Pending> pending_;
  std::unique_ptr<Held> held_;
};

}  // namespace kestrel::account
