import type { HistoryRow } from '@/bridge/examClient';

// What the student finished today, read from the submitted sessions, and the
// one rule by which a step of a plan is done: a session of the kind the step
// proposed, on the subject it proposed, submitted today. The dashboard's plan
// and the study plan both ask here, so the two screens cannot disagree.

/** How many recent sessions are read to find today's (a day holds far fewer). */
export const TODAY_HISTORY_LIMIT = 30;

export type TodaySession = Pick<HistoryRow, 'type' | 'subjects' | 'correct' | 'total'>;

/**
 * The sessions of `rows` (newest first, as the history gives them) submitted
 * on the study date `today`; the core dates each row and says which day is today.
 */
export function sessionsOn<T extends Pick<HistoryRow, 'study_date'>>(
  rows: readonly T[],
  today: string,
): T[] {
  return today ? rows.filter((r) => r.study_date === today) : [];
}

/**
 * The latest of today's sessions that does the work asked: its type, and the
 * subject when one is named; null when none did.
 */
export function doneBy<T extends Pick<HistoryRow, 'type' | 'subjects'>>(
  today: readonly T[],
  type: string,
  subject?: string,
): T | null {
  return (
    today.find((s) => s.type === type && (subject === undefined || s.subjects.includes(subject))) ??
    null
  );
}

/** "6/20", or "" for a session without questions. */
export const scoreLine = (s: TodaySession): string =>
  s.total > 0 ? `${s.correct}/${s.total}` : '';
