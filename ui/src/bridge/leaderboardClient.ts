import { core } from './core';
import { bool, isRecord, list, num, str } from './decode';

// The core's "leaderboard" module: this week's ranking, asked of the server
// each time; nothing of it is kept on the device.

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

/** This week's rows in the server's order; fails when the server cannot be asked. */
export async function weeklyLeaderboard(): Promise<RankRow[]> {
  return list(await core<unknown>('leaderboard', 'week'), readRow);
}
