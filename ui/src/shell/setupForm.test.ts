import { describe, expect, it } from 'vitest';
import {
  bandFor,
  daysUntil,
  initialSetup,
  isValidExamDate,
  snapTarget,
  toggleSubject,
  tomorrow,
} from './setupForm';

// 09:00 local time on 10 March 2026.
const NOW = new Date(2026, 2, 10, 9, 0, 0);

describe('exam date', () => {
  it.each([
    ['2026-03-11', 0],
    ['2026-03-12', 1],
    ['2026-04-09', 29],
    ['2026-03-10', 0],
    ['2025-12-01', 0],
  ])('%s is %i whole days away', (date, days) => {
    expect(daysUntil(date, NOW)).toBe(days);
  });

  it.each([
    [new Date(2026, 2, 10, 0, 0, 0), '2026-03-11'],
    [new Date(2026, 0, 31, 23, 59, 0), '2026-02-01'],
    [new Date(2026, 11, 31, 12, 0, 0), '2027-01-01'],
  ])('the earliest day after %s is %s', (now, day) => {
    expect(tomorrow(now)).toBe(day);
  });

  it.each([
    ['2026-03-11', true],
    ['2027-01-01', true],
    ['2026-03-10', false],
    ['2026-02-30', false],
    ['', false],
    ['11/03/2026', false],
  ])('%s can be chosen: %s', (date, valid) => {
    expect(isValidExamDate(date, NOW)).toBe(valid);
  });
});

describe('target score', () => {
  it.each([
    [280, 280],
    [179, 180],
    [0, 180],
    [401, 400],
    [1000, 400],
    [183, 185],
    [182, 180],
    ['250.7', 250],
    ['0x190', 180],
    ['abc', 280],
  ])('%s becomes %i', (raw, value) => {
    expect(snapTarget(raw)).toBe(value);
  });

  it.each([
    [180, 'Getting Started'],
    [219, 'Getting Started'],
    [220, 'Average'],
    [259, 'Average'],
    [260, 'Good'],
    [299, 'Good'],
    [300, 'Excellent'],
    [349, 'Excellent'],
    [350, 'Outstanding'],
    [400, 'Outstanding'],
  ])('%i lies in "%s"', (score, label) => {
    expect(bandFor(score)?.label).toBe(label);
  });
});

describe('subject choice', () => {
  const four = ['english', 'physics', 'chemistry', 'biology'];

  it.each([
    ['adds a subject', ['english'], 'physics', ['english', 'physics']],
    ['removes a chosen subject', four, 'physics', ['english', 'chemistry', 'biology']],
    ['never removes English', four, 'english', four],
    ['never adds a fifth', four, 'economics', four],
    ['adds English when it is missing', ['physics'], 'english', ['physics', 'english']],
  ])('%s', (_label, chosen, id, after) => {
    expect(toggleSubject(chosen, id)).toEqual(after);
  });
});

describe('starting values', () => {
  it.each([
    ['no setup', {}, { subjects: ['english'], examDate: '', targetScore: 280 }],
    [
      'a full setup ahead',
      {
        subjects: ['english', 'crs', 'irs', 'government'],
        examDate: '2026-05-01',
        targetScore: 320,
      },
      {
        subjects: ['english', 'crs', 'irs', 'government'],
        examDate: '2026-05-01',
        targetScore: 320,
      },
    ],
    [
      'three subjects',
      { subjects: ['english', 'crs', 'irs'], examDate: '2026-05-01', targetScore: 250 },
      { subjects: ['english'], examDate: '2026-05-01', targetScore: 250 },
    ],
    [
      'an exam date of today',
      { subjects: ['english'], examDate: '2026-03-10', targetScore: 280 },
      { subjects: ['english'], examDate: '', targetScore: 280 },
    ],
    [
      'an exam date in the past',
      { examDate: '2025-06-01', targetScore: 283 },
      { subjects: ['english'], examDate: '', targetScore: 285 },
    ],
  ])('from %s', (_label, user, values) => {
    expect(initialSetup(user, NOW)).toEqual(values);
  });
});
