/*
 * Runs the sync sequence and holds the state screens show about it. Calls to syncNow go through
 * runs_, which starts run(); that delivers the outbox, refreshes the account, downloads the bank
 * or holds it back, and then runs the plugged-in hooks. Each step writes the shared fields and
 * calls changed(), which notifies the state and tells the hook when downloading starts or stops.
 * reset() invalidates the ticket a run took at its start, and the run checks that ticket after its
 * waits, so it stops instead of carrying on with cleared state.
 */
#include "core/bank/sync_store.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/account/user_store.h"
#include "core/bank/bank_download.h"
#include "core/bank/bank_state.h"
#include "core/net/api_client.h"
#include "core/net/network_store.h"
#include "core/net/outbox.h"
#include "core/runtime/args.h"
#include "core/runtime/clock.h"
#include "core/runtime/command_table.h"
#include "core/runtime/device_kv.h"
#include "core/runtime/errors.h"
#include "core/runtime/log.h"
#include "core/runtime/state_notifier.h"
#include "core/store/database.h"

namespace kestrel::bank {

namespace asio = boost::asio;

namespace {

json optionalText(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

}  // namespace

int syncPercent(long long done, long long total) {
  if (total <= 0) return 0;
  const double exact = static_cast<double>(done) * 100.0 / static_cast<double>(total);
  // Adding 0.5 before floor rounds halves up: 1 of 8 is 12.5 and gives 13. The cap covers progress
  // that overshoots its total.
  return static_cast<int>(std::min(100.0, std::floor(exact + 0.5)));
}

long long syncEstimatedMB(long long done, long long total, long long pendingDownload) {
  // With 1200 of 1200 done and 4500 held back, the estimate takes over: 4.5 becomes 5. If done
  // exceeds total the remainder is negative, and the lower bound of 1 below catches it.
  const long long remaining = total - done != 0 ? total - done : pendingDownload;
  const double mb = std::floor(static_cast<double>(remaining) * 1000.0 / 1000000.0 + 0.5);
  return std::max(1LL, static_cast<long long>(mb));
}

SyncStore::SyncStore(SyncDeps deps, SyncHooks hooks)
    : deps_(std::move(deps)),
      hooks_(std::move(hooks)),
      runs_(
          deps_.executor,
          [this](bool force) {
            // Counted when a run begins, not when syncNow is called, so merged calls add a single
            // run between them.
            ++runsStarted_;
            lastRunForced_ = force;
            return run(force);
          },
          [](std::exception_ptr error) {
            try {
              std::rethrow_exception(error);
            } catch (const std::exception& e) {
              runtime::logLine("sync", std::string("run ended unexpectedly: ") + e.what());
            } catch (...) {
              runtime::logLine("sync", "run ended unexpectedly");
            }
          }) {
  // Unreadable storage counts as off.
  const auto stored = deps_.kv.read(kWifiOnlyKey);
  wifiOnly_ = stored && *stored == "1";
}

SyncStore::~SyncStore() = default;

// The handlers capture `this`, so the table must not call them after the store is destroyed.
void SyncStore::registerOperations(runtime::CommandTable& table) {
  table
      .store(
          kTarget, [this] { return snapshot(); }, [this] { reset(); })
      .op("syncNow",
          [this](const json& args) { return syncNow(runtime::flagOr(args, "force", false)); })
      .op("refreshCounts", [this] { refreshCounts(); })
      .op("removeFailedItems", [this] { removeFailedItems(); });
}

json SyncStore::snapshot() const {
  return {{"isSyncing", isSyncing_},
          {"phase", phaseName(phase_)},
          {"progress", {{"done", done_}, {"total", total_}}},
          {"percent", percent()},
          {"pendingCount", pendingCount_},
          {"failedCount", failedCount_},
          {"hasPending", pendingCount_ > 0},
          {"lastSyncedAt", optionalText(lastSyncedAt_)},
          {"lastError", optionalText(lastError_)},
          {"bankSyncedAt", optionalText(bankSyncedAt_)},
          {"wifiOnly", wifiOnly_},
          {"waitingForWifi", waitingForWifi_},
          {"pendingDownload", pendingDownload_},
          {"estimatedMB", estimatedMB()}};
}

void SyncStore::changed() {
  deps_.state.changed(kTarget);
  // Every change of isSyncing or phase passes here, so the hook needs no polling.
  const bool downloading = isDownloading();
  if (downloading != downloadingTold_) {
    // Recorded before the hook is called, so a hook that leads back into changed() is not told the
    // same thing twice.
    downloadingTold_ = downloading;
    if (hooks_.downloadingChanged) hooks_.downloadingChanged(downloading);
  }
}

asio::awaitable<void> SyncStore::syncNow(bool force) {
  co_await runs_.request(force);
}

asio::awaitable<void> SyncStore::run(bool force) {
  // Taken before the first wait, so a reset() at a later point in this run is noticed.
  const runtime::Ticket ticket = current_.ticket();
  // Without a login or network the run only updates the counts. Phase, last error and last sync
  // time stay as they were, and isSyncing is not raised.
  if (!deps_.user.isLoggedIn() || !deps_.network.isOnline()) {
    refreshCounts();
    co_return;
  }
  isSyncing_ = true;
  lastError_.reset();
  changed();

  bool superseded = false;
  try {
    if (hooks_.refreshToken) {
      try {
        co_await hooks_.refreshToken();
      } catch (const std::exception&) {
        // A failed renewal leaves the old token in use; the run goes on.
      }
    }
    co_await steps(force, ticket);
    // Reached only when the steps and the hooks after them finished, so a failed run keeps the
    // time of the last good one.
    lastSyncedAt_ = net::isoUtcMillis(deps_.clock.now());
    phase_ = SyncPhase::Complete;
  } catch (const runtime::Superseded&) {
    superseded = true;
  } catch (const runtime::ApiError& e) {
    // Status 0 is the case where the server could not be reached. Being offline is not shown as an
    // error, so the run falls back to idle.
    if (e.status() == 0) {
      lastError_.reset();
      phase_ = SyncPhase::Idle;
    } else {
      lastError_ = *e.what() ? std::string(e.what()) : std::string("Sync failed");
      phase_ = SyncPhase::Error;
    }
  } catch (const std::exception& e) {
    runtime::logLine("sync", std::string("run failed: ") + e.what());
    lastError_ = *e.what() ? std::string(e.what()) : std::string("Sync failed");
    phase_ = SyncPhase::Error;
  }
  // After a reset() the flag is already cleared and announced, so the outdated run leaves without
  // doing either again.
  if (superseded || !ticket) co_return;
  isSyncing_ = false;
  changed();
}

asio::awaitable<void> SyncStore::steps(bool force, const runtime::Ticket& ticket) {
  auto check = [&] { ticket.check(); };

  phase_ = SyncPhase::Outbox;
  changed();
  co_await deps_.outbox.drain(
      {.onAccount = [this](const json& account) { deps_.user.applyServerAccount(account); }});
  // Throws if reset() was called during the wait. A wait added to this sequence needs the same
  // check before the code after it writes any field.
  check();
  refreshCounts();

  phase_ = SyncPhase::Account;
  changed();
  // A setup change the server has not taken yet must not be undone by its older copy.
  const bool setupQueued = deps_.outbox.hasQueued(account::UserStore::kSetupItem);
  const json me = co_await deps_.api.apiGet("/auth/me");
  check();
  // A reply without an account becomes null and is still handed to the user store, which decides
  // what to accept.
  json account = me.is_object() && me.contains("account") ? me["account"] : json(nullptr);
  // The other account fields still come from the server; only the setup is replaced by the local
  // one. If there is no local setup, the server's is removed rather than applied.
  if (setupQueued && account.is_object()) {
    const json& local = deps_.user.account();
    if (local.is_object() && local.contains("setup"))
      account["setup"] = local["setup"];
    else
      account.erase("setup");
  }
  deps_.user.applyServerAccount(account);

  // Cleared before the decision below, so a run that does download takes away an earlier waiting
  // notice.
  waitingForWifi_ = false;
  changed();
  if (!deps_.user.subjects().empty()) {
    // Only an unforced run on a metered network with the setting on is held back. It asks for an
    // estimate instead, and an estimate of 0 means there is nothing to wait for.
    if (wifiOnly_ && deps_.network.isMetered() && !force) {
      pendingDownload_ = co_await deps_.bank.estimatePendingDownload();
      check();
      waitingForWifi_ = pendingDownload_ > 0;
      changed();
    } else {
      const auto userId = deps_.user.userId();
      if (!userId) throw std::runtime_error("Not signed in");
      BankDownload::ProgressFn onProgress = [this, ticket](const BankProgress& progress) {
        // The callback owns a copy of the ticket, so progress reported after a reset() is dropped
        // instead of filling the cleared fields.
        if (!ticket) return;
        phase_ = progress.phase;
        done_ = progress.done;
        total_ = progress.total;
        changed();
      };
      const BankState state =
          co_await deps_.bank.syncBank(*userId, std::move(onProgress), deps_.user.subjects());
      check();
      bankSyncedAt_ = state.syncedAt;
      changed();
    }
  }

  co_await afterRun();
  check();
}

// Starts all hooks at once and resumes when the last has ended. A hook's failure does not cut the
// others short: the first one is stored and rethrown after the wait. The counter and the stored
// error are plain shared values, so the executor must not run two completion handlers at the same
// time.
asio::awaitable<void> SyncStore::afterRun() {
  // With no hooks nothing would ever resolve the gate, and the run would hang.
  if (hooks_.afterRun.empty()) co_return;
  auto gate = std::make_shared<runtime::Deferred<void>>(deps_.executor);
  auto remaining = std::make_shared<std::size_t>(hooks_.afterRun.size());
  auto firstError = std::make_shared<std::exception_ptr>();
  for (const auto& hook : hooks_.afterRun) {
    asio::co_spawn(deps_.executor, hook(), [gate, remaining, firstError](std::exception_ptr e) {
      if (e && !*firstError) *firstError = e;
      if (--*remaining == 0) gate->resolve();
    });
  }
  co_await gate->wait();
  if (*firstError) std::rethrow_exception(*firstError);
}

asio::awaitable<void> SyncStore::drainOutbox() {
  if (!deps_.user.isLoggedIn()) co_return;
  co_await deps_.outbox.drain(
      {.onAccount = [this](const json& account) { deps_.user.applyServerAccount(account); }});
  refreshCounts();
}

void SyncStore::refreshCounts() {
  // While no database is open the last known counts stay in place.
  if (!deps_.database.isOpen()) return;
  const auto counts = deps_.outbox.counts();
  pendingCount_ = counts.pending;
  failedCount_ = counts.failing;
  bankSyncedAt_ = loadBankState(deps_.database).syncedAt;
  changed();
}

void SyncStore::removeFailedItems() {
  deps_.outbox.removeFailing();
  refreshCounts();
}

void SyncStore::setWifiOnly(bool on) {
  deps_.kv.write(kWifiOnlyKey, on ? "1" : "0");
  wifiOnly_ = on;
  changed();
  // Lifting the limit while a download is held back starts it at once instead of at the next sync.
  if (!on && waitingForWifi_) asio::co_spawn(deps_.executor, syncNow(true), asio::detached);
}

void SyncStore::onReconnect() {
  asio::co_spawn(deps_.executor, syncNow(false), asio::detached);
}

void SyncStore::reset() {
  // Comes first so that a run in progress is already outdated when the fields are cleared. The
  // changed() at the end also ends a download notice that was still showing.
  current_.invalidate();
  isSyncing_ = false;
  phase_ = SyncPhase::Idle;
  done_ = 0;
  total_ = 0;
  pendingCount_ = 0;
  failedCount_ = 0;
  lastSyncedAt_.reset();
  lastError_.reset();
  bankSyncedAt_.reset();
  waitingForWifi_ = false;
  pendingDownload_ = 0;
  changed();
}

}  // namespace kestrel::bank
