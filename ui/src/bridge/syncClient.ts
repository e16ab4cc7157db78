import type { ComputedRef } from 'vue';
import { core } from './core';
import { fields } from './decode';
import { storeView } from './mirror';

// The core's sync store: the bank download and the counts behind its banner.

export interface SyncSnapshot {
  phase: string;
  isSyncing: boolean;
  waitingForWifi: boolean;
  percent: number;
  estimatedMB: number;
  pendingDownload: number;
  /** Outbox items still to deliver, and those among them that keep failing. */
  pendingCount: number;
  failedCount: number;
  lastSyncedAt: string | null;
  bankSyncedAt: string | null;
  /** Why the last run failed; null after a good (or offline) run. */
  lastError: string | null;
}

export function readSync(state: Readonly<Record<string, unknown>>): SyncSnapshot {
  const f = fields(state, 'sync');
  return {
    phase: f.str('phase'),
    isSyncing: f.bool('isSyncing'),
    waitingForWifi: f.bool('waitingForWifi'),
    percent: f.num('percent'),
    estimatedMB: f.num('estimatedMB'),
    pendingDownload: f.num('pendingDownload'),
    pendingCount: f.num('pendingCount'),
    failedCount: f.num('failedCount'),
    lastSyncedAt: f.strOrNull('lastSyncedAt'),
    bankSyncedAt: f.strOrNull('bankSyncedAt'),
    lastError: f.strOrNull('lastError'),
  };
}

export function useSync(): ComputedRef<SyncSnapshot> {
  return storeView('sync', readSync);
}

export function refreshSyncCounts(): Promise<unknown> {
  return core('sync', 'refreshCounts');
}

/** `force` downloads the bank even where the Wi-Fi-only setting would hold it back. */
export function syncNow(options: { force?: boolean } = {}): Promise<unknown> {
  return core('sync', 'syncNow', options.force ? { force: true } : {});
}

/** Drops the outbox items that keep failing; the counts follow by the state event. */
export function removeFailedItems(): Promise<unknown> {
  return core('sync', 'removeFailedItems');
}
