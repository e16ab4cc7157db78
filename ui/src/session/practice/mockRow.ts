import { shortMonth } from '@/shell/monthNames';
import { roundedPercent } from '@/shell/percent';

export type ScoreBand = 'high' | 'middle' | 'low';

/** 70 % of the 400 points and up is high, 50 % and up middle. */
export function scoreBand(score400: number): ScoreBand {
  if (score400 / 400 >= 0.7) return 'high';
  if (score400 / 400 >= 0.5) return 'middle';
  return 'low';
}

/** Percent correct, halves rounded up. */
export const percentCorrect = roundedPercent;

/** "05 Mar": the local day of a timestamp with a short English month; "" when unreadable. */
export function shortDate(iso: string | null): string {
  if (!iso) return '';
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return '';
  return `${String(at.getDate()).padStart(2, '0')} ${shortMonth(at.getMonth())}`;
}
