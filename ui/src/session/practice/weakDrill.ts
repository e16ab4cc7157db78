import type { LocationQueryRaw } from 'vue-router';
import type { WeakTopic } from '@/bridge/progressClient';

/** The exam screen drills at most this many topics at once. */
export const DRILL_TOPICS = 6;

/** The exam screen's query for a drill of the weakest topics. */
export function drillQuery(weak: readonly WeakTopic[]): LocationQueryRaw {
  const topics = weak.slice(0, DRILL_TOPICS).map(({ subject, topic }) => ({ subject, topic }));
  return { topics: JSON.stringify(topics) };
}

/** Under 40 % is critical; anything else on the weak list is low. */
export function weakSeverity(pct: number): 'critical' | 'low' {
  return pct < 40 ? 'critical' : 'low';
}
