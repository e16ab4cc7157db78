import { describe, expect, it } from 'vitest';
import { defaultLiveTime, liveStart } from './newBattle';

describe('defaultLiveTime', () => {
  it.each([
    [10, 0, '11:00'], // 10:40: past the half hour, so the next full hour
    [10, 49, '11:30'], // 11:29
    [10, 20, '11:30'], // 11:00 exactly
    [9, 10, '10:00'], // 09:50
    [23, 30, '00:30'], // 00:10 the next day
  ])('at %d:%d offers %s', (h, m, expected) => {
    expect(defaultLiveTime(new Date(2026, 4, 1, h, m))).toBe(expected);
  });
});

describe('liveStart', () => {
  it('is the chosen day at that local time', () => {
    const now = new Date(2026, 4, 31, 22, 0);
    expect(liveStart(now, 1, '09:30')).toEqual(new Date(2026, 5, 1, 9, 30));
    expect(liveStart(now, 0, '9:30')).toBeNull();
  });
});
