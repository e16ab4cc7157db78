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
