// The new-battle form's rules: sizes and times, and when a live battle starts.

export const QUESTION_COUNTS = [10, 20, 30, 40] as const;
export const MINUTES = [5, 10, 15, 20, 30] as const;
export const WINDOWS = [
  { hours: 1, label: '1 hour' },
  { hours: 6, label: '6 hours' },
  { hours: 24, label: '1 day' },
  { hours: 72, label: '3 days' },
] as const;

/** The time a question count suggests. */
export function minutesFor(questions: number): number {
  return questions / 2;
}

/** The first start offered for a live battle: 40 minutes ahead, moved up to the next half hour. */
function firstLiveStart(now: Date): Date {
  const at = new Date(now.getTime() + 40 * 60000);
  const next = at.getMinutes() >= 30 ? 60 : 30;
  at.setMinutes(next, 0, 0);
  return at;
}

/** The first start's time as "HH:MM". */
export function defaultLiveTime(now: Date): string {
  const at = firstLiveStart(now);
  return `${String(at.getHours()).padStart(2, '0')}:${String(at.getMinutes()).padStart(2, '0')}`;
}

/**
 * The day of the first start, counted from today: late in the evening it
 * falls after midnight, and "Today" at that time would be a start long past.
 */
export function defaultLiveDay(now: Date): number {
  const at = firstLiveStart(now);
  const startDay = new Date(at.getFullYear(), at.getMonth(), at.getDate());
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  return Math.round((startDay.getTime() - today.getTime()) / 86400000);
}

/** The start chosen: `dayOffset` days from today at local time "HH:MM"; null for an unreadable time. */
export function liveStart(now: Date, dayOffset: number, time: string): Date | null {
  const match = /^(\d{2}):(\d{2})$/.exec(time);
  if (!match) return null;
  const at = new Date(now);
  at.setDate(at.getDate() + dayOffset);
  at.setHours(Number(match[1]), Number(match[2]), 0, 0);
  return at;
}

/** The three days offered: "Today", "Tomorrow" and the short weekday after. */
export function dayLabels(now: Date): string[] {
  const after = new Date(now);
  after.setDate(after.getDate() + 2);
  return ['Today', 'Tomorrow', after.toLocaleDateString('en-GB', { weekday: 'short' })];
}
