import { describe, expect, it } from 'vitest';
import { defaultLiveDay, defaultLiveTime, liveStart } from './newBattle';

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

describe('defaultLiveDay', () => {
  it.each([
    [22, 49, 0], // 23:29 → 23:30 today
    [22, 50, 1], // 23:30 → 00:00 tomorrow
    [23, 30, 1], // 00:10 → 00:30 tomorrow
    [9, 10, 0],
  ])('at %d:%d starts %d day(s) on', (h, m, expected) => {
    expect(defaultLiveDay(new Date(2026, 4, 31, h, m))).toBe(expected);
  });

  it('puts the first start in the future at any hour', () => {
    for (let minutes = 0; minutes < 24 * 60; minutes += 5) {
      const now = new Date(2026, 11, 31, 0, minutes);
      const start = liveStart(now, defaultLiveDay(now), defaultLiveTime(now));
      expect(start!.getTime() - now.getTime()).toBeGreaterThanOrEqual(40 * 60000);
    }
  });
});

describe('liveStart', () => {
  it('is the chosen day at that local time', () => {
    const now = new Date(2026, 4, 31, 22, 0);
    expect(liveStart(now, 1, '09:30')).toEqual(new Date(2026, 5, 1, 9, 30));
    expect(liveStart(now, 0, '9:30')).toBeNull();
  });
});
