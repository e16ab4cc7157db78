// The composition root: builds every store and module of the core in order,
// registers their operations and wires the hooks between them. Nothing else
// installs a hook. The members are declared in construction order, so a store
// can only be handed the ones built before it.
#pragma once

#include "core/account/secret_vault.h"
#include "core/account/signin_flows.h"
#include "core/account/user_store.h"
#include "core/bank/bank_download.h"
#include "core/bank/question_store.h"
#include "core/bank/sync_store.h"
#include "core/battles/battles_store.h"
#include "core/forecast/forecast_call.h"
#include "core/library/library_download.h"
#include "core/library/library_store.h"
#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/net/outbox.h"
#include "core/notebook/notebook_store.h"
#include "core/progress/leaderboard_call.h"
#include "core/progress/progress_store.h"
#include "core/runtime/context.h"
#include "core/session/exam_store.h"
#include "core/store/database.h"
#include "core/stories/stories_store.h"
#include "core/tutor/tutor_calls.h"
#include "core/update_gate/update_gate.h"
#include "core/words/words_store.h"

namespace kestrel::app {

// The students' databases live in this folder inside the data folder.
inline constexpr const char* kDatabaseFolder = "db";

// What differs between the app and a test that wires the same core.
struct RootOptions {
  // Where the API lives; the build's address in the app, a test's own server otherwise.
  std::string apiBase = net::configuredBaseUrl();
};

class CompositionRoot {
 public:
  explicit CompositionRoot(runtime::Context& context, RootOptions options = {});
  CompositionRoot(const CompositionRoot&) = delete;
  CompositionRoot& operator=(const CompositionRoot&) = delete;

  store::Database& database() { return database_; }
  net::NetworkStore& network() { return network_; }
  net::ApiClient& api() { return api_; }
  net::Outbox& outbox() { return outbox_; }
  account::SecretVault& secrets() { return secrets_; }
  account::UserStore& user() { return user_; }
  account::SignInFlows& auth() { return auth_; }
  bank::QuestionStore& questions() { return questions_; }
  library::LibraryStore& library() { return library_; }
  progress::ProgressStore& progress() { return progress_; }
  bank::SyncStore& sync() { return sync_; }
  session::ExamStore& exam() { return exam_; }
  notebook::NotebookStore& notebook() { return notebook_; }
  words::WordsStore& words() { return words_; }
  battles::BattlesStore& battles() { return battles_; }
  stories::StoriesStore& stories() { return stories_; }

 private:
  void registerOperations();
  void wireHooks();
  // A delivery pass started on its own; its failures stay queued and are logged.
  void deliverSoon(const char* after);

  runtime::Context& context_;
  // The signed-in student's database, shared by every store that keeps local data.
  store::Database database_;
  net::NetworkStore network_;
  // Reads the network store for its offline message, so it comes after it.
  net::ApiClient api_;
  net::Outbox outbox_;
  account::SecretVault secrets_;
  account::UserStore user_;
  account::SignInFlows auth_;
  bank::QuestionStore questions_;
  // Reads the student's subjects and the topics that have questions.
  library::LibraryStore library_;
  progress::ProgressStore progress_;
  // The library's step of the bank run: the library area owns its table.
  library::LibraryDownload libraryDownload_;
  bank::BankDownload bank_;
  // The sync run calls into every store above.
  bank::SyncStore sync_;
  // After the stores a start selects from and a submit refreshes.
  session::ExamStore exam_;
  notebook::NotebookStore notebook_;
  tutor::TutorCalls tutor_;
  // After the progress store a finished drill refreshes; loaded by the sync run's last step.
  words::WordsStore words_;
  battles::BattlesStore battles_;
  stories::StoriesStore stories_;
  progress::LeaderboardCall leaderboard_;
  update_gate::UpdateGate updateGate_;
  forecast::ForecastCall forecast_;
};

}  // namespace kestrel::app
