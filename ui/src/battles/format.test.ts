import { describe, expect, it } from 'vitest';
import { readBattle } from '@/bridge/battlesClient';
import { avatarColor, battleInviteText, countdown, ordinal, perQuestion, timeUsed } from './format';

describe('countdown', () => {
  it.each([
    [(86400 + 3600 + 1) * 1000, '1d 1h'],
    [(3600 + 120 + 5) * 1000, '1h 02m'],
    [65_000, '1:05'],
    [59_999, '0:59'],
    [999, '0:00'],
    [0, '0:00'],
    [-5000, '0:00'],
    [NaN, '0:00'],
  ])('%d ms reads %s', (ms, text) => {
    expect(countdown(ms)).toBe(text);
  });
});

describe('ordinal', () => {
  it.each([
    [1, '1st'],
    [2, '2nd'],
    [3, '3rd'],
    [4, '4th'],
    [11, '11th'],
    [12, '12th'],
    [13, '13th'],
    [21, '21st'],
    [22, '22nd'],
    [101, '101st'],
    [111, '111th'],
    [112, '112th'],
  ])('%d is %s', (n, text) => {
    expect(ordinal(n)).toBe(text);
  });
});

describe('perQuestion', () => {
  it.each([
    [10, 20, '30 sec'],
    [5, 10, '30 sec'],
    [20, 10, '2 min'],
    [30, 20, '1.5 min'],
    [15, 10, '1.5 min'],
    [10, 30, '20 sec'],
    [30, 10, '3 min'],
    [5, 40, '8 sec'],
  ])('%d min over %d questions gives %s', (minutes, questions, text) => {
    expect(perQuestion(minutes, questions)).toBe(text);
  });
});

describe('timeUsed', () => {
  it.each([
    [null, ''],
    [0, '0:00'],
    [65, '1:05'],
    [600, '10:00'],
  ])('%s seconds read %s', (seconds, text) => {
    expect(timeUsed(seconds)).toBe(text);
  });
});

describe('battleInviteText', () => {
  const base = {
    code: 'AB12CD',
    title: 'Physics Face-off',
    question_count: 20,
    minutes: 10,
    share_url: 'https://kestrel.example/b/AB12CD',
  };
  it('a face-off challenges one friend', () => {
    expect(battleInviteText(readBattle({ ...base, mode: 'duel' }))).toBe(
      '⚔️ I challenge you to a JAMB face-off on Kestrel!\n' +
        'Physics Face-off: 20 questions, 10 minutes.\n' +
        'Code: AB12CD\n' +
        'https://kestrel.example/b/AB12CD',
    );
  });
  it('a live battle names its start, a squad battle invites', () => {
    const startsAt = new Date(2026, 4, 2, 15, 30).toISOString(); // a Saturday, local time
    const live = battleInviteText(readBattle({ ...base, mode: 'live', starts_at: startsAt }));
    expect(live.split('\n')[0]).toBe('🔴 Live JAMB Battle on Kestrel, starting Sat 15:30!');
    const squad = battleInviteText(readBattle({ ...base, mode: 'squad' }));
    expect(squad.split('\n')[0]).toBe('⚔️ Join my JAMB battle on Kestrel!');
  });
});

describe('avatarColor', () => {
  it('is one of the palette and the same for the same key', () => {
    expect(avatarColor('')).toBe('#00A846');
    // "a": t = 97 → 97 mod 10 = 7.
    expect(avatarColor('a')).toBe('#3949AB');
    // "ab": s = 97 << 5 = 3104, t = 98 + 3104 − 97 = 3105 → 5.
    expect(avatarColor('ab')).toBe('#00897B');
    // A long key overflows 32 bits on the shift and stays in the palette.
    const long = 'player-key-that-is-quite-long-0123456789';
    expect(avatarColor(long)).toBe(avatarColor(long));
    expect(avatarColor(long)).toMatch(/^#[0-9A-F]{6}$/);
  });
});
