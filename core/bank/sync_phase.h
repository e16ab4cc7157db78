// Where a sync run stands, shared by the run and the bank download that
// reports into it. The page reads the names below in the sync store's
// snapshot ("idle", "outbox", "account", "downloading", "complete", "error").
#pragma once

namespace kestrel::bank {

enum class SyncPhase { Idle, Outbox, Account, Downloading, Complete, Error };

constexpr const char* phaseName(SyncPhase phase) {
  switch (phase) {
    case SyncPhase::Idle:
      return "idle";
    case SyncPhase::Outbox:
      return "outbox";
    case SyncPhase::Account:
      return "account";
    case SyncPhase::Downloading:
      return "downloading";
    case SyncPhase::Complete:
      return "complete";
    case SyncPhase::Error:
      return "error";
  }
  return "idle";
}

}  // namespace kestrel::bank
