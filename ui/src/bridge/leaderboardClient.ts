import { core } from './core';
import { fields, numOrNull } from './decode';

// The core's "leaderboard" module: the XP ranking of a period, asked of the
// server each time; nothing of it is kept on the device.

export type LeaderboardPeriod = 'week' | 'month' | 'all';

export interface RankRow {
  rank: number;
  name: string;
  xp: number;
  isMe: boolean;
}

function readRow(entry: unknown, where: string): RankRow {
  const f = fields(entry, where);
  return { rank: f.num('rank'), name: f.str('name'), xp: f.num('xp'), isMe: f.bool('is_me') };
}

export interface Leaderboard {
  entries: RankRow[];
  /** The student's place, when the server knows it. */
  myRank: number | null;
}

/** The period's rows in the server's order; fails when the server cannot be asked. */
export async function leaderboard(period: LeaderboardPeriod): Promise<Leaderboard> {
  const reply = fields(await core<unknown>('leaderboard', 'board', { period }), 'leaderboard');
  // The server leaves the student's place out when it does not know it.
  return { entries: reply.list('leaderboard', readRow), myRank: numOrNull(reply.value.my_rank) };
}

/** This week's rows, as the dashboard shows them. */
export async function weeklyLeaderboard(): Promise<RankRow[]> {
  return (await leaderboard('week')).entries;
}
