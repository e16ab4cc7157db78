import type { Battle, BattlePlayer } from '@/bridge/battlesClient';

// What the standings and podium show, worked out from a battle record.

/** Players with points, in the server's order. */
export function scored(b: Battle): BattlePlayer[] {
  return b.players.filter((p) => p.points !== null);
}

/** The podium's players in drawing order (2nd, 1st, 3rd for three); none without two scored players. */
export function podium(b: Battle): BattlePlayer[] {
  if (b.state !== 'closed') return [];
  const top = scored(b).slice(0, 3);
  if (top.length < 2) return [];
  return top.length === 3 ? [top[1]!, top[0]!, top[2]!] : top;
}

export function standingsHeading(b: Battle): string {
  if (b.state === 'closed') return 'Final standings';
  return scored(b).length > 0 ? 'Standings so far' : "Who's in";
}

/** The place shown on a row: the rank, else the row number; "–" without points. */
export function place(p: BattlePlayer, row: number): string {
  if (p.points === null) return '–';
  return String(p.rank ?? row + 1);
}

/** The line under a name for a player without points. */
export function rowStatus(b: Battle, p: BattlePlayer): string {
  if (p.status === 'playing') return 'Playing…';
  return b.state === 'lobby' ? 'Ready' : 'Joined';
}
