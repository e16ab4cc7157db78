// The "sync" store: the one routine that brings device and server into line
// (token renewal, outbox delivery, account refresh, bank download, local
// statistics), its coalescing, and the state screens show about it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/bank/sync_phase.h"
#include "core/runtime/merged_runs.h"
#include "core/runtime/validity.h"

namespace kestrel::runtime {
class Clock;
class CommandTable;
class DeviceKv;
class StateNotifier;
}  // namespace kestrel::runtime
namespace kestrel::store {
class Database;
}
namespace kestrel::net {
class ApiClient;
class NetworkStore;
class Outbox;
}  // namespace kestrel::net
namespace kestrel::account {
class UserStore;
}

namespace kestrel::bank {

class BankDownload;

using json = nlohmann::json;

inline constexpr const char* kWifiOnlyKey = "kestrel.wifiOnly";

// 0 without a total, else the rounded share of done in total (halves up), at most 100.
int syncPercent(long long done, long long total);
// Megabytes still to fetch at about 1000 bytes a question: what the progress
// has left, or the held-back estimate when nothing is left; never below 1.
long long syncEstimatedMB(long long done, long long total, long long pendingDownload);

struct SyncDeps {
  boost::asio::any_io_executor executor;
  runtime::StateNotifier& state;
  runtime::DeviceKv& kv;
  const runtime::Clock& clock;
  store::Database& database;
  net::NetworkStore& network;
  net::ApiClient& api;
  net::Outbox& outbox;
  account::UserStore& user;
  BankDownload& bank;
};

// Work the run starts that belongs to other areas, plugged in by whoever wires the core.
struct SyncHooks {
  // The API client's token renewal over the credential record; its failures are ignored.
  std::function<boost::asio::awaitable<void>()> refreshToken;
  // Local refreshes after the bank step (question counts, progress, words),
  // run together; the run waits for all of them.
  std::vector<std::function<boost::asio::awaitable<void>()>> afterRun;
  // Told when the run starts or stops downloading the bank (the question store
  // shows it while the bank is not usable yet).
  std::function<void(bool downloading)> downloadingChanged;
};

class SyncStore {
 public:
  static constexpr const char* kTarget = "sync";

  SyncStore(SyncDeps deps, SyncHooks hooks = {});
  ~SyncStore();
  SyncStore(const SyncStore&) = delete;
  SyncStore& operator=(const SyncStore&) = delete;

  // Target "sync": syncNow {force?}, refreshCounts, removeFailedItems.
  // Snapshot: the state and derived values under the names below. The page
  // calls no more: drainOutbox is started by the composition root after a
  // queued change, and setWifiOnly belongs to the phones' switch, which the
  // desktop does not show.
  void registerOperations(runtime::CommandTable& table);
  json snapshot() const;

  // Runs the sync sequence. While a run is in progress the call is merged into
  // one follow-up run (forced if any merged call asked) and resolves after it.
  boost::asio::awaitable<void> syncNow(bool force = false);
  boost::asio::awaitable<void> drainOutbox();
  void refreshCounts();
  void removeFailedItems();
  void setWifiOnly(bool on);
  // Starts a sync without waiting for it (the network came back).
  void onReconnect();
  // Every field but wifiOnly back to its initial value (sign-out).
  void reset();

  bool isSyncing() const { return isSyncing_; }
  // A run is in progress and in its bank-download phase.
  bool isDownloading() const { return isSyncing_ && phase_ == SyncPhase::Downloading; }
  SyncPhase phase() const { return phase_; }
  long long done() const { return done_; }
  long long total() const { return total_; }
  int percent() const { return syncPercent(done_, total_); }
  long long estimatedMB() const { return syncEstimatedMB(done_, total_, pendingDownload_); }
  const std::optional<std::string>& lastError() const { return lastError_; }
  // Runs started so far (lets tests see coalescing) and whether the last one was forced.
  int runsStarted() const { return runsStarted_; }
  bool lastRunForced() const { return lastRunForced_; }

 private:
  boost::asio::awaitable<void> run(bool force);
  boost::asio::awaitable<void> steps(bool force, const runtime::Ticket& ticket);
  boost::asio::awaitable<void> afterRun();
  void changed();

  SyncDeps deps_;
  SyncHooks hooks_;

  bool isSyncing_ = false;
  SyncPhase phase_ = SyncPhase::Idle;
  long long done_ = 0;
  long long total_ = 0;
  long long pendingCount_ = 0;
  long long failedCount_ = 0;
  std::optional<std::string> lastSyncedAt_;
  std::optional<std::string> lastError_;
  std::optional<std::string> bankSyncedAt_;
  bool wifiOnly_ = false;
  bool waitingForWifi_ = false;
  long long pendingDownload_ = 0;
  // What downloadingChanged was last told.
  bool downloadingTold_ = false;

  // Invalidated by reset(): a run still going after a sign-out must not write
  // its outcome over the fresh state.
  runtime::Validity current_;
  // The run in progress and the one follow-up merged calls wait for.
  runtime::MergedRuns runs_;
  int runsStarted_ = 0;
  bool lastRunForced_ = false;
};

}  // namespace kestrel::bank
