// The "user" store: the signed-in student's account as the server last
// described it (user, setup, referral, progress), cached in the student's
// database so the app can start offline, and the student's setup changes,
// applied locally and queued for the server.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/runtime/hook_list.h"

namespace kestrel::runtime {
class Clock;
class CommandTable;
class StateNotifier;
}  // namespace kestrel::runtime

namespace kestrel::store {
class Database;
}

namespace kestrel::net {
class Outbox;
}

namespace kestrel::account {

using json = nlohmann::json;

// Where the account stands; the page reads the names "booting", "ready" and
// "signedOut".
enum class UserStatus { Booting, Ready, SignedOut };
const char* statusName(UserStatus status);

// What the user store works with.
struct UserDeps {
  runtime::StateNotifier& state;
  store::Database& database;
  net::Outbox& outbox;
  const runtime::Clock& clock;
};

class UserStore {
 public:
  static constexpr const char* kTarget = "user";
  static constexpr int kDefaultTargetScore = 280;
  // The outbox item of a setup change.
  static constexpr const char* kSetupItem = "setup";

  explicit UserStore(UserDeps deps);
  UserStore(const UserStore&) = delete;
  UserStore& operator=(const UserStore&) = delete;

  // Target "user": saveSetup {subjects, examDate, targetScore}; the account itself
  // is set only by the sign-in flows and the server's replies. The snapshot is {status, account}
  // plus every derived value below under the same names.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  UserStatus status() const { return status_; }
  void setStatus(UserStatus status);
  const json& account() const { return account_; }  // null when none

  bool isLoggedIn() const;
  json profile() const;  // the account's `user`, or null
  std::optional<std::string> userId() const;
  std::vector<std::string> subjects() const;  // empty without a setup
  std::optional<std::string> examDate() const;
  json targetScore() const;  // the setup's number, 280 when none
  bool hasSetup() const;
  std::optional<long long> daysToExam() const;  // local calendar days, never below 0
  // The study date of the profile's created_at; nullopt without a readable one.
  std::optional<std::string> createdOn() const;
  std::optional<std::string> referralCode() const;
  long long referralCount() const;
  std::optional<std::string> referralLink() const;
  json serverProgress() const;  // the account's `progress`, or null

  // Replaces the held account whole (null is ignored); with `persist` and an
  // open database also writes it to meta "account". A failed write throws after
  // the held record has been replaced.
  void setAccount(const json& account, bool persist = true);

  // An account the server sent for the signed-in student: set (and persisted)
  // only when it is an object whose user is the one held, so a reply that lies
  // cannot sign the student out or swap in someone else. False when refused.
  bool applyServerAccount(const json& account);

  // Applies a new setup locally and queues it for the server, replacing any
  // setup change still queued. Throws on a database failure (closed included).
  void saveSetup(const json& subjects, const std::string& examDate, const json& targetScore);

  // No account, status "signedOut".
  void reset();

  // Heard after every change of the held account (setAccount, reset), so
  // values merged from it elsewhere (progress) follow at once.
  runtime::HookList<> onAccountChanged{"user"};

 private:
  const json* field(const char* section, const char* name) const;
  void accountChanged();

  runtime::StateNotifier& state_;
  store::Database& database_;
  net::Outbox& outbox_;
  const runtime::Clock& clock_;
  UserStatus status_ = UserStatus::Booting;
  json account_;
};

// Whole local calendar days from the day of `today` to `examDate`
// ("YYYY-MM-DD"), daylight-saving changes included; nullopt for a malformed
// date. May be negative.
std::optional<long long> calendarDaysUntil(const runtime::Clock& clock,
                                           const std::string& examDate);

}  // namespace kestrel::account
