// Dates as the word screens show them, always in English ("Mon 3 Jun"), from
// study dates ("YYYY-MM-DD") read as calendar days, so no time zone moves them.
import { shortMonth } from '@/shell/monthNames';

const DAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const DATE_FORM = /^\d{4}-\d{2}-\d{2}$/;

/** Only the form is checked: "2026-13-01" is a drill date that finds no words. */
export function isDrillDate(text: unknown): text is string {
  return typeof text === 'string' && DATE_FORM.test(text);
}

function parts(date: string): { y: number; m: number; d: number } | null {
  if (!isDrillDate(date)) return null;
  const [y, m, d] = date.split('-').map(Number) as [number, number, number];
  return { y, m, d };
}

function dayNumber(date: string): number | null {
  const p = parts(date);
  return p ? Date.UTC(p.y, p.m - 1, p.d) / 86_400_000 : null;
}

/** "ddd D MMM": "Mon 3 Jun". */
export function weekdayDayMonth(date: string): string {
  const p = parts(date);
  if (!p || p.m < 1 || p.m > 12) return date;
  const weekday = new Date(Date.UTC(p.y, p.m - 1, p.d)).getUTCDay();
  return `${DAYS[weekday]} ${p.d} ${shortMonth(p.m - 1)}`;
}

/** "D MMM": "3 Jun". */
export function dayMonth(date: string): string {
  const p = parts(date);
  if (!p || p.m < 1 || p.m > 12) return date;
  return `${p.d} ${shortMonth(p.m - 1)}`;
}

/** The abbreviated month alone, for the catch-up list. */
export function monthOf(date: string): string {
  const p = parts(date);
  return p ? shortMonth(p.m - 1) : '';
}

export function dayOf(date: string): string {
  const p = parts(date);
  return p ? String(p.d) : '';
}

/** Whole days from `from` to `to`; null when either is not a date. */
export function daysBetween(from: string, to: string): number | null {
  const a = dayNumber(from);
  const b = dayNumber(to);
  return a === null || b === null ? null : Math.round(b - a);
}

/** When a scheduled word comes back: "review now", "tomorrow", "in 4 days". */
export function dueText(today: string, dueOn: string | null): { text: string; due: boolean } {
  if (!dueOn) return { text: '', due: false };
  const d = daysBetween(today, dueOn);
  if (d === null) return { text: '', due: false };
  if (d <= 0) return { text: 'review now', due: true };
  if (d === 1) return { text: 'tomorrow', due: false };
  return { text: `in ${d} days`, due: false };
}

/** The drill screen's {day}: "Today", else "Mon 3 Jun". */
export function dayTitle(date: string, today: string): string {
  return date === today ? 'Today' : weekdayDayMonth(date);
}
