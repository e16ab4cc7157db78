import { describe, expect, it } from 'vitest';
import { compareVersions, gateState, isSnoozed, snoozeRecord, SNOOZE_MS } from './updateRules';

describe('compareVersions', () => {
  it.each([
    ['1.2', '1.2.0', 0],
    ['1.10.0', '1.9.9', 1],
    ['1.9.9', '1.10.0', -1],
    ['1.4.0-beta', '1.4.0', 0],
    ['1.4.0-2', '1.4.0', 1],
    ['2', '1.99.99', 1],
    ['', '0.0.0', 0],
    ['1.x.3', '1.0.3', 0],
    ['1.2.3', '1.2.3', 0],
  ])('%s against %s is %i', (a, b, result) => {
    expect(compareVersions(a, b)).toBe(result);
  });
});

describe('snooze', () => {
  const now = 1_800_000_000_000;
  it.each([
    ['the same version within a day', snoozeRecord('2.0.1', now - SNOOZE_MS + 1), '2.0.1', true],
    ['the same version a day later', snoozeRecord('2.0.1', now - SNOOZE_MS), '2.0.1', false],
    ['a newer announcement', snoozeRecord('2.0.1', now - 1000), '2.0.2', false],
    ['no record', null, '2.0.1', false],
    ['an unreadable record', '{v:', '2.0.1', false],
    ['a record without a time', '{"v":"2.0.1"}', '2.0.1', false],
    ['a record of another shape', '[1,2]', '2.0.1', false],
  ])('%s', (_case, stored, latest, hidden) => {
    expect(isSnoozed(stored, latest, now)).toBe(hidden);
  });
});

describe('gateState', () => {
  const base = { current: '1.4.0', minVersion: '', latestVersion: '', snooze: null, now: 0 };
  it.each([
    ['a minimum equal to the current version', { minVersion: '1.4.0' }, 'none'],
    ['a beta against the same minimum', { current: '1.4.0-beta', minVersion: '1.4.0' }, 'none'],
    ['a minimum above', { minVersion: '1.5.0' }, 'required'],
    ['a minimum and a latest above', { minVersion: '1.5.0', latestVersion: '2.0.0' }, 'required'],
    ['a latest above', { latestVersion: '1.4.1' }, 'available'],
    [
      'a latest above, snoozed',
      { latestVersion: '1.4.1', snooze: snoozeRecord('1.4.1', 0) },
      'none',
    ],
    ['a latest equal', { latestVersion: '1.4' }, 'none'],
  ])('%s', (_case, over, state) => {
    expect(gateState({ ...base, ...over })).toBe(state);
  });
});
