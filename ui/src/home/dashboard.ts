import type { ActiveSummary } from '@/bridge/examClient';
import type { RankRow } from '@/bridge/leaderboardClient';
import type { ScoreEntry, SubjectFigure } from '@/bridge/progressClient';
import { subjectInfo } from '@/bank/subjects';
import { meanPercent, roundedPercent } from '@/shell/percent';

// The dashboard's values that are worked out rather than read: kept apart from
// the screen so each rule can be checked on its own.

/** By the local hour: morning before noon, afternoon before five. */
export function greeting(hour: number): string {
  if (hour < 12) return 'Good morning';
  if (hour < 17) return 'Good afternoon';
  return 'Good evening';
}

export interface NameParts {
  first: string;
  rest: string;
  initials: string;
}

/** The profile name (or "Student") split at runs of white space. */
export function nameParts(name: string): NameParts {
  const parts = (name.trim() || 'Student').split(/\s+/);
  return {
    first: parts[0] ?? '',
    rest: parts.slice(1).join(' '),
    initials: parts
      .slice(0, 2)
      .map((p) => p.charAt(0))
      .join('')
      .toUpperCase(),
  };
}

/** Rounded percentage of `part` in `whole`; 0 when `whole` is 0. */
export const percentOf = roundedPercent;

export interface SubjectRow {
  id: string;
  label: string;
  color: string;
  bg: string;
  attempted: number;
  pct: number;
}

/** One row per subject of the student, in their stored order. */
export function subjectRows(
  subjects: readonly string[],
  stats: Readonly<Record<string, SubjectFigure>>,
): SubjectRow[] {
  return subjects.map((id) => {
    const info = subjectInfo(id);
    const figure = stats[id] ?? { attempted: 0, correct: 0 };
    return {
      id,
      label: info.label,
      color: info.color,
      bg: info.bg,
      attempted: figure.attempted,
      pct: percentOf(figure.correct, figure.attempted),
    };
  });
}

/** The trend draws at most this many sessions. */
export const TREND_LENGTH = 7;

export interface ScoreTrend {
  entries: ScoreEntry[];
  /** "64%"; "0%" without entries. */
  average: string;
}

/** The last scored sessions (total above 0), oldest first, at most seven. */
export function scoreTrend(scores: readonly ScoreEntry[]): ScoreTrend {
  const entries = scores.filter((s) => s.total > 0).slice(-TREND_LENGTH);
  const mean = meanPercent(entries.map((s) => ({ part: s.score, whole: s.total })));
  return { entries, average: `${mean}%` };
}

/** A trend bar's colour band by its share of the total. */
export function trendBand(score: number, total: number): 'good' | 'fair' | 'low' {
  const share = total > 0 ? score / total : 0;
  if (share >= 0.7) return 'good';
  if (share >= 0.5) return 'fair';
  return 'low';
}

/** The first three rows, and the student's own after them when it is not among them. */
export function rankingRows(rows: readonly RankRow[]): RankRow[] {
  const top = rows.slice(0, 3);
  const mine = rows.find((r) => r.isMe);
  if (mine && !top.includes(mine)) top.push(mine);
  return top;
}

export function resumeTypeName(type: string): string {
  switch (type) {
    case 'mock':
      return 'mock exam';
    case 'practice':
      return 'practice session';
    case 'weak-areas':
      return 'weak-area drill';
    default:
      return 'exam';
  }
}

/** What is left of a timed session at `now` (ms); null for an untimed one. */
export function timeLeft(
  session: Pick<ActiveSummary, 'startedAt' | 'timeLimit'>,
  now: number,
): string | null {
  if (!session.timeLimit) return null;
  const started = Date.parse(session.startedAt);
  if (Number.isNaN(started)) return null;
  const left = started + session.timeLimit * 1000 - now;
  if (left <= 0) return "time's up — open to submit";
  return `${Math.ceil(left / 60_000)} min left`;
}

/** "1,234 XP". */
export const xpText = (xp: number): string => `${xp.toLocaleString('en-US')} XP`;
