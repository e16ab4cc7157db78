import { ref, watch, type Ref } from 'vue';
import { isOnline } from '@/bridge/networkClient';
import { leaderboard, type LeaderboardPeriod } from '@/bridge/leaderboardClient';
import { colourFromKey } from '@/battles/format';

// The community screen's XP leaderboard for one period at a time. Switching
// periods quickly shows only the last one asked for: every reply that is not
// the latest request's is dropped.

export const PERIODS: ReadonlyArray<{ key: LeaderboardPeriod; label: string }> = [
  { key: 'week', label: 'This Week' },
  { key: 'month', label: 'This Month' },
  { key: 'all', label: 'All Time' },
];

export const OFFLINE_TEXT = "You're offline. The leaderboard needs an internet connection.";
export const FAILED_TEXT = 'Could not load the leaderboard. Please try again.';

const PALETTE = [
  '#00C853',
  '#7B1FA2',
  '#2196F3',
  '#E91E63',
  '#FF5722',
  '#FFB800',
  '#00BCD4',
  '#4CAF50',
];

export interface LeaderRow {
  rank: number;
  name: string;
  initials: string;
  colour: string;
  xp: number;
  isMe: boolean;
}

/** First letters of up to two parts (split at blanks and full stops), "?" when none. */
export function leaderInitials(name: string): string {
  const parts = name.split(/[\s.]+/).filter(Boolean);
  const letters = parts
    .slice(0, 2)
    .map((p) => p[0] ?? '')
    .join('')
    .toUpperCase();
  return letters || '?';
}

export function leaderColour(name: string): string {
  return colourFromKey(name, PALETTE);
}

export function useLeaderboard(online: Ref<boolean>) {
  const period = ref<LeaderboardPeriod>('week');
  const rows = ref<LeaderRow[]>([]);
  const myRank = ref<number | null>(null);
  const loading = ref(false);
  const error = ref<string | null>(null);
  let latest = 0;

  async function load(): Promise<void> {
    if (!isOnline()) {
      error.value = OFFLINE_TEXT;
      loading.value = false;
      return;
    }
    const request = ++latest;
    loading.value = true;
    error.value = null;
    try {
      const board = await leaderboard(period.value);
      if (request !== latest) return;
      rows.value = board.entries.map((e) => ({
        rank: e.rank,
        name: e.name,
        initials: leaderInitials(e.name),
        colour: leaderColour(e.name),
        xp: e.xp,
        isMe: e.isMe,
      }));
      myRank.value = board.myRank;
    } catch {
      if (request !== latest) return;
      error.value = FAILED_TEXT;
    } finally {
      if (request === latest) loading.value = false;
    }
  }

  function choose(next: LeaderboardPeriod): void {
    period.value = next;
    void load();
  }

  // Coming back online while a failure is shown loads again.
  watch(online, (now) => {
    if (now && error.value) void load();
  });

  return { period, rows, myRank, loading, error, load, choose };
}
