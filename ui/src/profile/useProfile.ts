import { computed, onMounted, onUnmounted, ref } from 'vue';
import { deleteAccount, signOut } from '@/bridge/authClient';
import { removeKv } from '@/bridge/kv';
import { isOnline } from '@/bridge/networkClient';
import { refreshProgress, useProgress } from '@/bridge/progressClient';
import { useQuestions } from '@/bridge/questionsClient';
import { refreshSyncCounts, removeFailedItems, syncNow, useSync } from '@/bridge/syncClient';
import { appVersion } from '@/bridge/appVersion';
import { useUser } from '@/bridge/userClient';
import { ONBOARDED_KEY } from '@/shell/onboarded';
import { bankRows, badgeTiles, earnedCount, lastSyncedText, type BadgeCounters } from './profile';

/** How often "Last synced … ago" is brought up to date while the screen is shown. */
const CLOCK_MS = 30_000;

const logged = (what: string) => (e: unknown) => console.error(`[profile] ${what}`, e);

/**
 * What the profile screen shows and does: the figures refreshed on entry, the
 * badge card's collapsed state, the offline library's rows, and the log-out and
 * account-deletion modals with their running flags.
 */
export function useProfile() {
  const user = useUser();
  const progress = useProgress();
  const questions = useQuestions();
  const sync = useSync();
  const online = computed(() => isOnline());
  const now = ref(Date.now());
  /** The installed version as the host was built; empty until known. */
  const version = ref('');
  let clock: ReturnType<typeof setInterval> | undefined;

  onMounted(() => {
    refreshProgress().catch(logged('could not refresh the figures'));
    refreshSyncCounts().catch(logged('could not read the outbox'));
    clock = setInterval(() => (now.value = Date.now()), CLOCK_MS);
    appVersion().then((v) => (version.value = v), logged('could not read the version'));
  });
  onUnmounted(() => clearInterval(clock));

  const badgesExpanded = ref(false);
  const counters = computed<BadgeCounters>(() => ({
    sessions: progress.value.totalSessionsCompleted,
    streak: progress.value.streak,
    xp: progress.value.xp,
    referrals: user.value.referralCount,
  }));
  const badges = computed(() =>
    badgeTiles(progress.value.badges, counters.value, badgesExpanded.value),
  );

  const bank = computed(() =>
    bankRows(user.value.subjects, questions.value.questionCounts, online.value),
  );
  const lastSynced = computed(() =>
    lastSyncedText(sync.value.lastSyncedAt, sync.value.bankSyncedAt, now.value),
  );

  function startSync(): void {
    if (!online.value || sync.value.isSyncing) return;
    syncNow({ force: sync.value.waitingForWifi }).catch(logged('sync failed'));
  }

  function discardFailed(): void {
    removeFailedItems().catch(logged('could not discard the failing items'));
  }

  const logOutOpen = ref(false);
  const loggingOut = ref(false);
  async function logOut(): Promise<void> {
    if (loggingOut.value) return;
    loggingOut.value = true;
    try {
      await signOut(true);
    } catch (e) {
      // the local steps still ran in the core; the screen only has to close the modal
      logged('sign-out failed')(e);
    } finally {
      loggingOut.value = false;
      logOutOpen.value = false;
    }
  }

  const deleteOpen = ref(false);
  const deleting = ref(false);
  const deleteError = ref('');
  function openDelete(): void {
    deleteError.value = '';
    deleteOpen.value = true;
  }
  async function confirmDelete(): Promise<void> {
    if (deleting.value || !online.value) return;
    deleteError.value = '';
    deleting.value = true;
    try {
      await deleteAccount();
      // a deleted account starts over from the welcome slides on this machine
      await removeKv(ONBOARDED_KEY);
      deleteOpen.value = false;
    } catch (e) {
      const message = e instanceof Error ? e.message : '';
      deleteError.value = message || "Couldn't delete your account. Please try again.";
    } finally {
      deleting.value = false;
    }
  }

  return {
    user,
    progress,
    questions,
    sync,
    online,
    version,
    badges,
    badgesExpanded,
    earned: computed(() => earnedCount(progress.value.badges)),
    bank,
    hasQuestions: computed(() => bank.value.some((r) => r.count > 0)),
    lastSynced,
    startSync,
    discardFailed,
    logOutOpen,
    loggingOut,
    logOut,
    deleteOpen,
    deleting,
    deleteError,
    openDelete,
    confirmDelete,
  };
}

export type Profile = ReturnType<typeof useProfile>;
