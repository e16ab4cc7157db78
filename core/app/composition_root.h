// Owns the stores and modules of the core and registers their operations.
#pragma once

#include <memory>

#include "core/runtime/context.h"
#include "core/store/database.h"

namespace kestrel::net {
class ApiClient;
class NetworkStore;
class Outbox;
}  // namespace kestrel::net

namespace kestrel::account {
class SecretStore;
class UserStore;
class SignInFlows;
}  // namespace kestrel::account

namespace kestrel::bank {
class BankDownload;
class QuestionStore;
class SyncStore;
}  // namespace kestrel::bank

namespace kestrel::progress {
class ProgressStore;
}

namespace kestrel::session {
class SessionEngine;
}

namespace kestrel::tutor {
class TutorCalls;
}

namespace kestrel::runtime {

class Modules {
 public:
  explicit Modules(Context& context);
  ~Modules();
  Modules(const Modules&) = delete;
  Modules& operator=(const Modules&) = delete;

  store::Database& database() { return database_; }
  net::NetworkStore& network() { return *network_; }
  net::ApiClient& api() { return *api_; }
  net::Outbox& outbox() { return *outbox_; }
  account::SecretStore& secrets() { return *secrets_; }
  account::UserStore& user() { return *user_; }
  account::SignInFlows& auth() { return *auth_; }
  bank::QuestionStore& questions() { return *questions_; }
  progress::ProgressStore& progress() { return *progress_; }
  bank::SyncStore& sync() { return *sync_; }
  session::SessionEngine& exam() { return *exam_; }

 private:
  Context& context_;
  // The signed-in student's database, shared by every store that keeps local data.
  store::Database database_;
  std::unique_ptr<net::NetworkStore> network_;
  // Reads the network store for its offline message, so it comes after it.
  std::unique_ptr<net::ApiClient> api_;
  std::unique_ptr<net::Outbox> outbox_;
  std::unique_ptr<account::SecretStore> secrets_;
  std::unique_ptr<account::UserStore> user_;
  std::unique_ptr<account::SignInFlows> auth_;
  std::unique_ptr<bank::QuestionStore> questions_;
  std::unique_ptr<progress::ProgressStore> progress_;
  // Last: the sync run calls into every store above.
  std::unique_ptr<bank::BankDownload> bank_;
  std::unique_ptr<bank::SyncStore> sync_;
  // After the stores a submit refreshes and the sync store whose delivery it asks for.
  std::unique_ptr<session::SessionEngine> exam_;
  std::unique_ptr<tutor::TutorCalls> tutor_;
};

}  // namespace kestrel::runtime
