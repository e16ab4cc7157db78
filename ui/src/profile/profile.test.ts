import { describe, expect, it } from 'vitest';
import {
  badgeTiles,
  bankRows,
  deleteButtonText,
  earnedCount,
  examDateText,
  lastSyncedText,
  logOutMessage,
  subjectsText,
  syncButtonText,
  timeAgo,
  waitingText,
  type BadgeCounters,
} from './profile';

const ZERO: BadgeCounters = { sessions: 0, streak: 0, xp: 0, referrals: 0 };
const shown = (tiles: ReturnType<typeof badgeTiles>) =>
  tiles.map((t) => [t.badge.id, t.progress ?? 'earned']);

describe('badgeTiles', () => {
  it('collapsed with nothing earned shows the first three at 0 of their targets', () => {
    expect(shown(badgeTiles([], ZERO, false))).toEqual([
      ['first-exam', '0 / 1'],
      ['streak-3', '0 / 3'],
      ['week-warrior', '0 / 7'],
    ]);
  });

  it('collapsed shows the last two earned in catalogue order, then the nearest locked', () => {
    const counters = { sessions: 8, streak: 5, xp: 4200, referrals: 1 };
    // earned out of catalogue order on purpose: the card keeps catalogue order
    const tiles = badgeTiles(['xp-1000', 'first-exam', 'streak-3'], counters, false);
    // locked shares: week-warrior 5/7 = .71, 10-exams .8, xp-5000 .84 → xp-5000 first
    expect(shown(tiles)).toEqual([
      ['streak-3', 'earned'],
      ['xp-1000', 'earned'],
      ['xp-5000', '4,200 / 5,000'],
    ]);
  });

  it('ties among locked badges keep catalogue order', () => {
    const counters = { sessions: 5, streak: 0, xp: 500, referrals: 0 };
    // 10-exams 5/10 and xp-1000 500/1000 tie at one half
    expect(shown(badgeTiles(['first-exam', 'streak-3'], counters, false)).slice(2)).toEqual([
      ['10-exams', '5 / 10'],
    ]);
    expect(shown(badgeTiles([], counters, false))).toEqual([
      ['first-exam', '1 / 1'],
      ['10-exams', '5 / 10'],
      ['xp-1000', '500 / 1,000'],
    ]);
  });

  it('caps the counter at the target and expands to all ten in catalogue order', () => {
    const counters = { sessions: 120, streak: 40, xp: 12_345, referrals: 9 };
    const tiles = badgeTiles(['fortnight'], counters, true);
    expect(tiles).toHaveLength(10);
    expect(shown(tiles).slice(0, 5)).toEqual([
      ['first-exam', '1 / 1'],
      ['streak-3', '3 / 3'],
      ['week-warrior', '7 / 7'],
      ['fortnight', 'earned'],
      ['monthly-master', '30 / 30'],
    ]);
    expect(tiles[8]?.progress).toBe('5,000 / 5,000');
  });

  it('counts only badge ids of the catalogue as earned', () => {
    expect(earnedCount(['first-exam', 'no-such-badge', 'referrer'])).toBe(2);
  });
});

describe('exam details', () => {
  it.each([
    ['2027-06-07', '7 June 2027'],
    ['2026-12-25', '25 December 2026'],
    [null, 'Not set'],
    ['2027-13-01', 'Not set'],
    ['soon', 'Not set'],
  ])('exam date %s reads %s', (date, text) => {
    expect(examDateText(date)).toBe(text);
  });

  it('names subjects by the first word of their full name, unknown ones by id', () => {
    expect(subjectsText(['english', 'literature', 'crs', 'astrology'])).toBe(
      'English, Literature, Christian, astrology',
    );
  });
});

describe('timeAgo', () => {
  const s = 1000;
  const min = 60 * s;
  const h = 60 * min;
  const d = 24 * h;
  it.each([
    [0, 'a few seconds ago'],
    [44 * s, 'a few seconds ago'],
    [45 * s, 'a minute ago'],
    [89 * s, 'a minute ago'],
    [90 * s, '2 minutes ago'],
    [44 * min, '44 minutes ago'],
    [45 * min, 'an hour ago'],
    [90 * min, '2 hours ago'],
    [21 * h, '21 hours ago'],
    [22 * h, 'a day ago'],
    [36 * h, '2 days ago'],
    [25 * d, '25 days ago'],
    [26 * d, 'a month ago'],
    [46 * d, '2 months ago'],
    [320 * d, 'a year ago'],
    [548 * d, '2 years ago'],
    [-5 * s, 'a few seconds ago'],
  ])('%i ms reads %s', (ms, text) => {
    expect(timeAgo(ms)).toBe(text);
  });

  it('falls back to the bank sync time, else "never"', () => {
    const now = Date.parse('2026-12-16T12:00:00.000Z');
    expect(lastSyncedText('2026-12-16T09:00:00.000Z', '2026-01-01T00:00:00.000Z', now)).toBe(
      '3 hours ago',
    );
    expect(lastSyncedText(null, '2026-12-16T11:58:00.000Z', now)).toBe('2 minutes ago');
    expect(lastSyncedText(null, null, now)).toBe('never');
  });
});

describe('offline library and outbox texts', () => {
  it('lists chosen subjects in order with counts, or why they are missing', () => {
    const counts = { english: 1204, physics: 0, chemistry: 'x' };
    const rows = (online: boolean) =>
      bankRows(['physics', 'english', 'chemistry'], counts, online).map((r) => [r.label, r.text]);
    expect(rows(true)).toEqual([
      ['Physics', 'Will download soon'],
      ['English Language', '1,204 Qs'],
      ['Chemistry', 'Will download soon'],
    ]);
    expect(rows(false).map((r) => r[1])).toEqual(['Not downloaded', '1,204 Qs', 'Not downloaded']);
  });

  it.each([
    [
      7,
      false,
      'You have 7 unsynced items. They stay on this device and sync next time you sign in here.',
    ],
    [
      1,
      false,
      'You have 1 unsynced item. They stay on this device and sync next time you sign in here.',
    ],
    [7, true, 'Your progress is saved. You can log back in anytime.'],
    [0, false, 'Your progress is saved. You can log back in anytime.'],
  ])('log-out text with %i queued, online %s', (pending, online, text) => {
    expect(logOutMessage(pending, online)).toBe(text);
  });

  it.each([
    [1, '1 item waiting to sync'],
    [2, '2 items waiting to sync'],
    [1500, '1,500 items waiting to sync'],
  ])('%i queued reads %s', (n, text) => {
    expect(waitingText(n)).toBe(text);
  });

  it.each([
    [{ isSyncing: false, phase: 'idle', percent: 0 }, 'Sync Now'],
    [{ isSyncing: true, phase: 'downloading', percent: 42 }, 'Downloading… 42%'],
    [{ isSyncing: true, phase: 'outbox', percent: 0 }, 'Syncing…'],
  ])('sync button for %j reads %s', (sync, text) => {
    expect(syncButtonText(sync)).toBe(text);
  });

  it.each([
    [false, false, 'Go online first'],
    [false, true, 'Go online first'],
    [true, true, 'Deleting…'],
    [true, false, 'Delete'],
  ])('delete button online %s deleting %s reads %s', (online, deleting, text) => {
    expect(deleteButtonText(online, deleting)).toBe(text);
  });
});
