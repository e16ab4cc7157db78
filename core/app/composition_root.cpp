#include "core/app/composition_root.h"

#include <filesystem>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "core/app/progress_sources.h"
#include "core/runtime/log.h"

namespace kestrel::app {

namespace {

// The build's API address (or a test's), with the deadlines run on the core's timers.
net::ApiClientOptions apiOptions(std::string base, runtime::Timers& timers) {
  net::ApiClientOptions options;
  options.baseUrl = std::move(base);
  options.timers = &timers;
  return options;
}

}  // namespace

CompositionRoot::CompositionRoot(runtime::Context& context, RootOptions options)
    : context_(context),
      database_(context.io.get_executor(), context.timers, context.clock,
                std::filesystem::path(context.dataDir) / kDatabaseFolder),
      network_(context.state),
      api_(context.io.get_executor(), network_, context.clock,
           apiOptions(options.apiBase, context.timers)),
      outbox_(context.io.get_executor(), database_, api_, context.clock),
      secrets_(context.io, context.host),
      user_(account::UserDeps{context.state, database_, outbox_, context.clock}),
      auth_(
          account::SignInDeps{context, database_, api_, outbox_, user_, secrets_, options.apiBase}),
      questions_(bank::QuestionDeps{database_, context.state, outbox_}),
      library_(library::LibraryDeps{database_, context.state, user_, questions_}),
      progress_(progress::ProgressDeps{database_, context.state, context.clock,
                                       [this] { return user_.serverProgress(); },
                                       progressSources(database_)}),
      libraryDownload_(database_, api_),
      bank_(context.io.get_executor(), database_, api_, context.clock, libraryDownload_.step()),
      sync_(bank::SyncDeps{context.io.get_executor(), context.state, context.kv, context.clock,
                           database_, network_, api_, outbox_, user_, bank_},
            bank::SyncHooks{
                .refreshToken = [this]() -> boost::asio::awaitable<void> {
                  co_await api_.refreshTokenIfDue(auth_.credentials());
                },
                // Stores that keep local figures add their refresh here.
                .afterRun = {[this]() -> boost::asio::awaitable<void> {
                               questions_.refreshStats();
                               co_return;
                             },
                             [this]() -> boost::asio::awaitable<void> {
                               progress_.refresh();
                               co_return;
                             },
                             [this]() -> boost::asio::awaitable<void> { co_await words_.load(); },
                             [this]() -> boost::asio::awaitable<void> {
                               notebook_.refresh();
                               co_return;
                             }},
                .downloadingChanged =
                    [this](bool downloading) { questions_.setWarming(downloading); }}),
      exam_(session::ExamDeps{context.io.get_executor(), context.state, context.clock,
                              context.timers, database_, outbox_, questions_, progress_, user_}),
      notebook_(notebook::NotebookDeps{context.state, context.clock, database_, questions_, exam_}),
      tutor_(api_),
      words_(words::WordsDeps{context.io.get_executor(), context.state, context.clock, database_,
                              api_, outbox_, progress_}),
      battles_(battles::BattlesDeps{context.io.get_executor(), context.state, context.clock,
                                    context.kv, api_}),
      stories_(
          stories::StoriesDeps{context.io.get_executor(), context.state, context.timers, api_}),
      leaderboard_(api_),
      updateGate_(api_),
      forecast_(
          forecast::ForecastDeps{database_, context.clock, [this] { return user_.subjects(); }}) {
  registerOperations();
  wireHooks();
}

void CompositionRoot::registerOperations() {
  auto& table = context_.commands;
  context_.kv.registerOperations(table);
  database_.registerOperations(table);
  network_.registerOperations(table);
  user_.registerOperations(table);
  auth_.registerOperations(table);
  questions_.registerOperations(table);
  library_.registerOperations(table);
  progress_.registerOperations(table);
  sync_.registerOperations(table);
  exam_.registerOperations(table);
  notebook_.registerOperations(table);
  tutor_.registerOperations(table);
  words_.registerOperations(table);
  battles_.registerOperations(table);
  stories_.registerOperations(table);
  leaderboard_.registerOperations(table);
  updateGate_.registerOperations(table);
  forecast_.registerOperations(table);
}

// Starts a delivery and returns without waiting for it. The text is kept as a bare pointer until
// the delivery ends, so callers must pass something that lives that long, such as a string
// literal.
void CompositionRoot::deliverSoon(const char* after) {
  boost::asio::co_spawn(context_.io, sync_.drainOutbox(), [after](std::exception_ptr error) {
    // A failure is logged and goes no further; the action that queued the item has already
    // returned.
    if (error) runtime::logLine("outbox", std::string("delivery after ") + after + " failed");
  });
}

void CompositionRoot::wireHooks() {
  // A rejected session (401 on an authenticated call) signs out locally as "expired".
  api_.setUnauthorizedHandler([this] { return auth_.signOut(/*remote=*/false, "expired"); });
  // A renewed token goes to the API client once the credential record holds it.
  secrets_.onTokenRenewed.add([this](const std::string& token) { api_.setAuthToken(token); });
  // Streak, XP, badges and shields merge the server's figures from the account.
  user_.onAccountChanged.add([this] { progress_.serverProgressChanged(); });
  network_.onReconnect.add([this] { sync_.onReconnect(); });
  // A report or a submitted session goes to the server at once when it can.
  questions_.onQueued.add([this] { deliverSoon("a report"); });
  exam_.onQueued.add([this] { deliverSoon("a submit"); });
  // A submit's mistakes were written with it; the dashboard's count follows.
  exam_.onQueued.add([this] { notebook_.refresh(); });
  battles_.onSubmitted.add(
      [this](const nlohmann::json& answers) { notebook_.recordAnswers(answers); });
  words_.onQueued.add([this] { deliverSoon("a word drill"); });
  // The exam's last answers are written before the connection closes, whoever closes it.
  database_.onClosing([this] { exam_.persistPending(); });
  // A damaged database was replaced: the page tells the student, and a sync
  // (posted, not run inside the statement that found the damage) brings the
  // bank back.
  database_.onReplaced([this] {
    context_.host.emit(store::kReplacedEvent, nlohmann::json::object());
    boost::asio::co_spawn(context_.io, sync_.syncNow(), boost::asio::detached);
  });

  boost::asio::co_spawn(context_.io, progress_.followDayTurns(context_.timers),
                        boost::asio::detached);

  auto& lifecycle = context_.lifecycle;
  // Every store registered its reset with the table; none is named here.
  lifecycle.onSignOut.add([this] { context_.commands.resetStores(); });
  // Hidden window: save now, the student may not come back to this session.
  lifecycle.onWindowHidden.add([this] {
    exam_.persistPending();
    database_.flush();
  });
  lifecycle.onStop.add([this] {
    auth_.stop();
    database_.close();
  });
}

}  // namespace kestrel::app
