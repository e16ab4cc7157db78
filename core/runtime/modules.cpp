#include "core/runtime/modules.h"

#include <filesystem>

#include "core/account/account_store.h"
#include "core/account/secret_store.h"
#include "core/account/signin_flows.h"
#include "core/bank/question_store.h"
#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/net/outbox.h"
#include "core/progress/progress_store.h"

namespace kestrel::runtime {

Modules::Modules(Context& context)
    : context_(context),
      database_(context.io.get_executor(), context.timers, context.clock,
                std::filesystem::path(context.dataDir) / "db") {
  context_.kv.registerOperations(context_.commands);
  network_ = std::make_unique<net::NetworkStore>(context_.state);
  network_->registerOperations(context_.commands);
  api_ = std::make_unique<net::ApiClient>(context_.io.get_executor(), *network_, context_.clock);
  outbox_ =
      std::make_unique<net::Outbox>(context_.io.get_executor(), database_, *api_, context_.clock);
  secrets_ = std::make_unique<account::SecretStore>(context_.io, context_.host);
  user_ = std::make_unique<account::UserStore>(context_.state, database_, *outbox_, context_.clock);
  user_->registerOperations(context_.commands);
  auth_ = std::make_unique<account::SignInFlows>(context_, database_, *api_, *outbox_, *user_,
                                                 *secrets_, net::configuredBaseUrl());
  auth_->registerOperations(context_.commands);
  questions_ = std::make_unique<bank::QuestionStore>(database_, context_.state, *outbox_);
  questions_->registerOperations(context_.commands);
  progress_ = std::make_unique<progress::ProgressStore>(database_, context_.state, context_.clock,
                                                        [this] { return user_->serverProgress(); });
  progress_->registerOperations(context_.commands);
  context_.lifecycle.onSignOut.push_back([this] {
    questions_->reset();
    progress_->reset();
  });
  // Hidden window: save now, the student may not come back to this session.
  context_.lifecycle.onWindowHidden.push_back([this] { database_.flush(); });
  context_.lifecycle.onStop.push_back([this] { database_.close(); });
}

Modules::~Modules() = default;

}  // namespace kestrel::runtime
