import { describe, expect, it } from 'vitest';
import { examDateProblem, examYears, joinParts, partsOf } from './examDateParts';

// 09:00 local time on 10 March 2026.
const NOW = new Date(2026, 2, 10, 9, 0, 0);

describe('exam date parts', () => {
  it.each([
    ['2027-06-07', { day: '7', month: '6', year: '2027' }],
    ['2026-12-31', { day: '31', month: '12', year: '2026' }],
    ['2026-02-30', { day: '', month: '', year: '' }],
    ['07/06/2027', { day: '', month: '', year: '' }],
    ['', { day: '', month: '', year: '' }],
  ])('%s reads back as %o and joins to itself', (date, parts) => {
    expect(partsOf(date)).toEqual(parts);
    expect(joinParts(parts)).toBe(parts.day ? date : '');
  });

  it('joins only when all three are chosen, keeping a day the calendar lacks for the check', () => {
    expect(joinParts({ day: '31', month: '4', year: '2026' })).toBe('2026-04-31');
    expect(joinParts({ day: '31', month: '', year: '2026' })).toBe('');
  });

  it.each([
    [NOW, '', [2026, 2027, 2028, 2029, 2030]],
    // On the last day of a year the earliest allowed day is in the next one.
    [new Date(2026, 11, 31, 12, 0, 0), '', [2027, 2028, 2029, 2030, 2031]],
    // A stored date further ahead stays choosable.
    [NOW, '2034', [2026, 2027, 2028, 2029, 2030, 2034]],
    [NOW, '2028', [2026, 2027, 2028, 2029, 2030]],
  ])('after %s with %s chosen, offers the years %o', (now, chosen, years) => {
    expect(examYears(now, chosen)).toEqual(years);
  });

  it.each([
    [{ day: '', month: '', year: '' }, 'Choose your exam date.'],
    [{ day: '1', month: '', year: '' }, 'Choose the month and year of your exam.'],
    [{ day: '', month: '', year: '2027' }, 'Choose the day and month of your exam.'],
    [{ day: '', month: '5', year: '' }, 'Choose the day and year of your exam.'],
    [{ day: '31', month: '9', year: '2026' }, 'September 2026 has only 30 days.'],
    [{ day: '30', month: '2', year: '2028' }, 'February 2028 has only 29 days.'],
    [
      { day: '9', month: '3', year: '2026' },
      'Your exam date must be tomorrow or later: 11 March 2026 at the earliest.',
    ],
    [
      { day: '10', month: '3', year: '2026' },
      'Your exam date must be tomorrow or later: 11 March 2026 at the earliest.',
    ],
    [{ day: '11', month: '3', year: '2026' }, null],
  ])('%o: %s', (parts, problem) => {
    expect(examDateProblem(parts, NOW)).toBe(problem);
  });
});
