import type { ComputedRef } from 'vue';
import { core } from './core';
import { isRecord, list, num } from './decode';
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

export interface ProgressSnapshot {
  xp: number;
  level: number;
  xpToNextLevel: number;
  streak: number;
  weakTopics: WeakTopic[];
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

export function readProgress(state: Readonly<Record<string, unknown>>): ProgressSnapshot {
  return {
    xp: num(state.xp),
    level: num(state.level),
    xpToNextLevel: num(state.xpToNextLevel),
    streak: num(state.streak),
    weakTopics: readWeakTopics(state.weakTopics),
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

/** Today's study date in this machine's time zone, "YYYY-MM-DD", as the core writes it. */
function localStudyDate(now = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** Questions answered and answered correctly today; zeros when none or unreadable. */
export async function todayPractice(): Promise<{ questions: number; correct: number }> {
  try {
    const log = await core('progress', 'dailyLog', { days: 1 });
    const today = isRecord(log) ? log[localStudyDate()] : undefined;
    return isRecord(today)
      ? { questions: num(today.questions), correct: num(today.correct) }
      : { questions: 0, correct: 0 };
  } catch {
    return { questions: 0, correct: 0 };
  }
}
