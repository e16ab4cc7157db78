import type { LocationQueryRaw } from 'vue-router';

/** A weak topic as the progress store lists it, weakest first. */
export interface WeakTopic {
  subject: string;
  topic: string;
  attempted: number;
  correct: number;
  pct: number;
}

/** The exam screen drills at most this many topics at once. */
export const DRILL_TOPICS = 6;

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The progress store's `weakTopics`, keeping its order and skipping malformed entries. */
export function readWeakTopics(value: unknown): WeakTopic[] {
  if (!Array.isArray(value)) return [];
  const out: WeakTopic[] = [];
  for (const entry of value) {
    if (typeof entry !== 'object' || entry === null) continue;
    const e = entry as Record<string, unknown>;
    if (typeof e.subject !== 'string' || typeof e.topic !== 'string') continue;
    out.push({
      subject: e.subject,
      topic: e.topic,
      attempted: num(e.attempted),
      correct: num(e.correct),
      pct: num(e.pct),
    });
  }
  return out;
}

/** The exam screen's query for a drill of the weakest topics. */
export function drillQuery(weak: readonly WeakTopic[]): LocationQueryRaw {
  const topics = weak.slice(0, DRILL_TOPICS).map(({ subject, topic }) => ({ subject, topic }));
  return { topics: JSON.stringify(topics) };
}

/** Under 40 % is critical; anything else on the weak list is low. */
export function weakSeverity(pct: number): 'critical' | 'low' {
  return pct < 40 ? 'critical' : 'low';
}
