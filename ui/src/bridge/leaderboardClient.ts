import { core } from './core';
import { bool, isRecord, list, num, numOrNull, record, str } from './decode';

// The core's "leaderboard" module: the XP ranking of a period, asked of the
// server each time; nothing of it is kept on the device.

export type LeaderboardPeriod = 'week' | 'month' | 'all';

export interface RankRow {
  rank: number;
  name: string;
  xp: number;
  isMe: boolean;
}

function readRow(entry: unknown): RankRow | null {
  if (!isRecord(entry)) return null;
  return {
    rank: num(entry.rank),
    name: str(entry.name),
    xp: num(entry.xp),
    isMe: bool(entry.is_me),
  };
}

export interface Leaderboard {
  entries: RankRow[];
  /** The student's place, when the server knows it. */
  myRank: number | null;
}

/** The period's rows in the server's order; fails when the server cannot be asked. */
export async function leaderboard(period: LeaderboardPeriod): Promise<Leaderboard> {
  const reply = record(await core<unknown>('leaderboard', 'board', { period }));
  return { entries: list(reply.leaderboard, readRow), myRank: numOrNull(reply.my_rank) };
}

/** This week's rows, as the dashboard shows them. */
export async function weeklyLeaderboard(): Promise<RankRow[]> {
  return (await leaderboard('week')).entries;
}
