#include "core/runtime/modules.h"

#include <filesystem>

#include <boost/asio/co_spawn.hpp>

#include "core/account/account_store.h"
#include "core/account/secret_store.h"
#include "core/account/signin_flows.h"
#include "core/bank/bank_download.h"
#include "core/bank/question_store.h"
#include "core/bank/sync_store.h"
#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/net/outbox.h"
#include "core/progress/progress_store.h"
#include "core/runtime/log.h"
#include "core/session/session_engine.h"
#include "core/tutor/tutor_calls.h"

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
  // Streak, XP, badges and shields merge the server's figures from the account.
  user_->onAccountChanged([this] { progress_->serverProgressChanged(); });
  context_.lifecycle.onSignOut.push_back([this] {
    questions_->reset();
    progress_->reset();
  });
  bank_ = std::make_unique<bank::BankDownload>(context_.io.get_executor(), database_, *api_,
                                               context_.clock);
  bank::SyncHooks syncHooks;
  syncHooks.refreshToken = [this]() -> boost::asio::awaitable<void> {
    co_await api_->refreshTokenIfDue(auth_->credentials());
  };
  syncHooks.afterRun.push_back([this]() -> boost::asio::awaitable<void> {
    questions_->refreshStats();
    co_return;
  });
  syncHooks.afterRun.push_back([this]() -> boost::asio::awaitable<void> {
    progress_->refresh();
    co_return;
  });
  // Stores that keep local figures add their refresh to syncHooks.afterRun above this line.
  syncHooks.downloadingChanged = [this](bool downloading) { questions_->setWarming(downloading); };
  sync_ = std::make_unique<bank::SyncStore>(
      bank::SyncDeps{context_.io.get_executor(), context_.state, context_.kv, context_.clock,
                     database_, *network_, *api_, *outbox_, *user_, *bank_},
      std::move(syncHooks));
  sync_->registerOperations(context_.commands);
  // A report goes out at once when it can; the pass is not waited for.
  questions_->setDrainOutbox([this] {
    boost::asio::co_spawn(context_.io, sync_->drainOutbox(), [](std::exception_ptr error) {
      if (error) runtime::logLine("outbox", "delivery after a report failed");
    });
  });
  exam_ = std::make_unique<session::SessionEngine>(
      session::SessionEngineDeps{context_.io.get_executor(), context_.state, context_.clock,
                                 context_.timers, database_, *outbox_, *questions_, *progress_});
  exam_->registerOperations(context_.commands);
  // A submitted session goes to the server at once when it can; failures stay queued.
  exam_->setDrainOutbox([this] {
    boost::asio::co_spawn(context_.io, sync_->drainOutbox(), [](std::exception_ptr error) {
      if (error) runtime::logLine("outbox", "delivery after a submit failed");
    });
  });
  context_.lifecycle.onSignOut.push_back([this] { exam_->reset(); });
  tutor_ = std::make_unique<tutor::TutorCalls>(*api_);
  tutor_->registerOperations(context_.commands);
  network_->addReconnectHook([this] { sync_->onReconnect(); });
  context_.lifecycle.onSignOut.push_back([this] { sync_->reset(); });
  // Hidden window: save now, the student may not come back to this session.
  context_.lifecycle.onWindowHidden.push_back([this] { database_.flush(); });
  context_.lifecycle.onStop.push_back([this] { database_.close(); });
}

Modules::~Modules() = default;

}  // namespace kestrel::runtime
