import type { ComputedRef } from 'vue';
import { core } from './core';
import { isRecord, list, num, record, str, strList } from './decode';
import { refreshMirror, storeView } from './mirror';

// The core's progress store: XP, level, streak and the weak topics, all
// recomputed from the database by `refresh`.

/** A weak topic as the progress store lists it, weakest first. */
export interface WeakTopic {
  subject: string;
  topic: string;
  attempted: number;
  correct: number;
  pct: number;
}

/** A subject's answers on this device. */
export interface SubjectFigure {
  attempted: number;
  correct: number;
}

/** One of the last submitted sessions, as the score trend and today's plan read it. */
export interface ScoreEntry {
  /** Its study date. */
  date: string;
  /** Its correct answers. */
  score: number;
  total: number;
  sessionId: string;
  type: string;
}

export interface ProgressSnapshot {
  xp: number;
  level: number;
  xpToNextLevel: number;
  streak: number;
  weakTopics: WeakTopic[];
  subjectStats: Record<string, SubjectFigure>;
  /** Oldest first. */
  weeklyScores: ScoreEntry[];
  totalSessionsCompleted: number;
  /** Questions answered, and answered right, over the whole record. */
  totalAttempted: number;
  totalCorrect: number;
  /** Ids of the badges the server has awarded. */
  badges: string[];
}

/** Questions answered and answered right on one study date. */
export interface DayFigure {
  questions: number;
  correct: number;
}

function readWeakTopic(entry: unknown): WeakTopic | null {
  if (!isRecord(entry) || typeof entry.subject !== 'string' || typeof entry.topic !== 'string') {
    return null;
  }
  return {
    subject: entry.subject,
    topic: entry.topic,
    attempted: num(entry.attempted),
    correct: num(entry.correct),
    pct: num(entry.pct),
  };
}

/** The store's `weakTopics`, keeping its order and skipping malformed entries. */
export function readWeakTopics(value: unknown): WeakTopic[] {
  return list(value, readWeakTopic);
}

function readScore(entry: unknown): ScoreEntry | null {
  if (!isRecord(entry)) return null;
  return {
    date: str(entry.date),
    score: num(entry.score),
    total: num(entry.total),
    sessionId: str(entry.sessionId),
    type: str(entry.type),
  };
}

function readFigures(value: unknown): Record<string, SubjectFigure> {
  const out: Record<string, SubjectFigure> = {};
  for (const [key, entry] of Object.entries(record(value))) {
    const e = record(entry);
    out[key] = { attempted: num(e.attempted), correct: num(e.correct) };
  }
  return out;
}

export function readProgress(state: Readonly<Record<string, unknown>>): ProgressSnapshot {
  return {
    xp: num(state.xp),
    level: num(state.level),
    xpToNextLevel: num(state.xpToNextLevel),
    streak: num(state.streak),
    weakTopics: readWeakTopics(state.weakTopics),
    subjectStats: readFigures(state.subjectStats),
    weeklyScores: list(state.weeklyScores, readScore),
    totalSessionsCompleted: num(state.totalSessionsCompleted),
    totalAttempted: num(state.totalAttempted),
    totalCorrect: num(state.totalCorrect),
    badges: strList(state.badges),
  };
}

export function useProgress(): ComputedRef<ProgressSnapshot> {
  return storeView('progress', readProgress);
}

/** Recomputes the figures in the core; the snapshot follows by its state event. */
export function refreshProgress(): Promise<unknown> {
  return core('progress', 'refresh');
}

/** Recomputes the figures and waits until this page's copy holds them. */
export async function refreshProgressNow(): Promise<void> {
  await refreshProgress();
  await refreshMirror('progress');
}

/** Questions per study date from `days` x 24 h ago up to today; days without answers are absent. */
export async function dailyLog(days: number): Promise<Record<string, DayFigure>> {
  const log = record(await core<unknown>('progress', 'dailyLog', { days }));
  const out: Record<string, DayFigure> = {};
  for (const [date, entry] of Object.entries(log)) {
    const e = record(entry);
    out[date] = { questions: num(e.questions), correct: num(e.correct) };
  }
  return out;
}
