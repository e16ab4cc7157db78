import type { ComputedRef } from 'vue';
import { core } from './core';
import { fields, isRecord, list, num } from './decode';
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
  /** The study date of now, as the core counts days; the snapshot follows each local midnight. */
  today: string;
  /** The seven study dates of this week, Sunday first. */
  thisWeek: string[];
  /** The seven study dates ending today, oldest first. */
  lastSevenDays: string[];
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

function readScore(entry: unknown, where: string): ScoreEntry {
  const f = fields(entry, where);
  return {
    date: f.str('date'),
    score: f.num('score'),
    total: f.num('total'),
    sessionId: f.str('sessionId'),
    type: f.str('type'),
  };
}

function readFigures(value: Record<string, unknown>, where: string): Record<string, SubjectFigure> {
  const out: Record<string, SubjectFigure> = {};
  for (const [key, entry] of Object.entries(value)) {
    const e = fields(entry, `${where}.${key}`);
    out[key] = { attempted: e.num('attempted'), correct: e.num('correct') };
  }
  return out;
}

export function readProgress(state: Readonly<Record<string, unknown>>): ProgressSnapshot {
  const f = fields(state, 'progress');
  return {
    today: f.str('today'),
    thisWeek: f.strList('thisWeek'),
    lastSevenDays: f.strList('lastSevenDays'),
    xp: f.num('xp'),
    level: f.num('level'),
    xpToNextLevel: f.num('xpToNextLevel'),
    streak: f.num('streak'),
    weakTopics: f.list('weakTopics', (e, where) => weakTopicAt(e, where)),
    subjectStats: readFigures(f.record('subjectStats'), 'progress.subjectStats'),
    weeklyScores: f.list('weeklyScores', readScore),
    totalSessionsCompleted: f.num('totalSessionsCompleted'),
    totalAttempted: f.num('totalAttempted'),
    totalCorrect: f.num('totalCorrect'),
    badges: f.strList('badges'),
  };
}

function weakTopicAt(entry: unknown, where: string): WeakTopic {
  const f = fields(entry, where);
  return {
    subject: f.str('subject'),
    topic: f.str('topic'),
    attempted: f.num('attempted'),
    correct: f.num('correct'),
    pct: f.num('pct'),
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
  const log = fields(await core<unknown>('progress', 'dailyLog', { days }), 'progress.dailyLog');
  const out: Record<string, DayFigure> = {};
  for (const [date, entry] of Object.entries(log.value)) {
    const e = fields(entry, `progress.dailyLog.${date}`);
    out[date] = { questions: e.num('questions'), correct: e.num('correct') };
  }
  return out;
}
