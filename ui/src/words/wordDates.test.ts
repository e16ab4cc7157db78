import { describe, expect, it } from 'vitest';
import { dayTitle, dueText, isDrillDate, weekdayDayMonth } from './wordDates';

describe('word dates', () => {
  it('formats and counts calendar days', () => {
    expect(weekdayDayMonth('2024-06-03')).toBe('Mon 3 Jun');
    expect(dayTitle('2024-06-03', '2024-06-03')).toBe('Today');
    const cases: [string | null, string, boolean][] = [
      ['2024-06-01', 'review now', true],
      ['2024-06-03', 'review now', true],
      ['2024-06-04', 'tomorrow', false],
      ['2024-07-03', 'in 30 days', false],
      [null, '', false],
    ];
    for (const [due, text, isDue] of cases) {
      expect(dueText('2024-06-03', due)).toEqual({ text, due: isDue });
    }
  });

  it('takes a date of the right form even when no such day exists', () => {
    expect(isDrillDate('2026-13-01')).toBe(true);
    expect(isDrillDate('review')).toBe(false);
    expect(isDrillDate('2026-1-01')).toBe(false);
  });
});
