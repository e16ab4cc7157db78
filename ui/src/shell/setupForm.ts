import { ENGLISH } from '@/bank/subjects';

export const SUBJECT_COUNT = 4;
export const TARGET_MIN = 180;
export const TARGET_MAX = 400;
export const TARGET_STEP = 5;
export const DEFAULT_TARGET = 280;

export interface ScoreBand {
  from: number;
  to: number;
  label: string;
  color: string;
  bg: string;
}

export const SCORE_BANDS: readonly ScoreBand[] = [
  { from: 180, to: 219, label: 'Getting Started', color: '#FF4444', bg: '#FFF0F0' },
  { from: 220, to: 259, label: 'Average', color: '#FFB800', bg: '#FFF8E1' },
  { from: 260, to: 299, label: 'Good', color: '#00C853', bg: '#E8FFF1' },
  { from: 300, to: 349, label: 'Excellent', color: '#2196F3', bg: '#E3F2FD' },
  { from: 350, to: 400, label: 'Outstanding', color: '#7B1FA2', bg: '#F3E5F5' },
];

export function bandFor(score: number): ScoreBand | undefined {
  return SCORE_BANDS.find((b) => score >= b.from && score <= b.to);
}

/** A target the slider can hold: a base-10 integer, on the steps of 5, within 180–400. */
export function snapTarget(raw: unknown): number {
  const parsed = typeof raw === 'number' ? raw : parseInt(String(raw), 10);
  if (!Number.isFinite(parsed)) return DEFAULT_TARGET;
  const stepped = TARGET_MIN + Math.round((parsed - TARGET_MIN) / TARGET_STEP) * TARGET_STEP;
  return Math.min(TARGET_MAX, Math.max(TARGET_MIN, stepped));
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The local calendar date of a moment, "YYYY-MM-DD". */
export function localDate(moment: Date): string {
  return `${moment.getFullYear()}-${pad(moment.getMonth() + 1)}-${pad(moment.getDate())}`;
}

/** The earliest exam date the student may pick. */
export function tomorrow(now: Date): string {
  return localDate(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1));
}

/** Local midnight at the start of a "YYYY-MM-DD" day, or null for anything else. */
export function startOfDay(date: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const start = new Date(year, month - 1, day);
  // Reject dates the calendar does not have (2026-02-30 would roll over).
  if (start.getFullYear() !== year || start.getMonth() !== month - 1 || start.getDate() !== day) {
    return null;
  }
  return start;
}

/**
 * Whole days from now to the start of the exam day, truncated and never below
 * 0 — so tomorrow reads 0 here while the dashboard's calendar count reads 1.
 */
export function daysUntil(date: string, now: Date): number {
  const start = startOfDay(date);
  if (!start) return 0;
  return Math.max(0, Math.trunc((start.getTime() - now.getTime()) / 86_400_000));
}

/** A usable exam date: a real day from tomorrow on. */
export function isValidExamDate(date: string, now: Date): boolean {
  const start = startOfDay(date);
  return start !== null && date >= tomorrow(now);
}

export interface SetupValues {
  subjects: string[];
  examDate: string;
  targetScore: number;
}

/**
 * The form's starting values from the account: its subjects only when it has
 * all four, its exam date only when that day is still ahead (today or earlier
 * must be chosen again), its target score.
 */
export function initialSetup(user: Readonly<Record<string, unknown>>, now: Date): SetupValues {
  const subjects = Array.isArray(user.subjects)
    ? user.subjects.filter((s): s is string => typeof s === 'string')
    : [];
  const examDate = typeof user.examDate === 'string' ? user.examDate : '';
  const start = startOfDay(examDate);
  return {
    subjects: subjects.length === SUBJECT_COUNT ? [...subjects] : [ENGLISH],
    examDate: start && start.getTime() > now.getTime() ? examDate : '',
    targetScore: snapTarget(
      typeof user.targetScore === 'number' ? user.targetScore : DEFAULT_TARGET,
    ),
  };
}

/** The choice after clicking a subject tile: English stays, a fifth is never added. */
export function toggleSubject(chosen: readonly string[], id: string): string[] {
  if (id === ENGLISH && chosen.includes(id)) return [...chosen];
  if (chosen.includes(id)) return chosen.filter((s) => s !== id);
  if (chosen.length >= SUBJECT_COUNT) return [...chosen];
  return [...chosen, id];
}
