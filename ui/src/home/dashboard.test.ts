import { describe, expect, it } from 'vitest';
import type { RankRow } from '@/bridge/leaderboardClient';
import type { ScoreEntry } from '@/bridge/progressClient';
import {
  greeting,
  nameParts,
  rankingRows,
  resumeTypeName,
  scoreTrend,
  subjectRows,
  timeLeft,
  trendBand,
} from './dashboard';

describe('greeting', () => {
  it.each([
    [new Date(2026, 2, 5, 0, 0), 'Good morning'],
    [new Date(2026, 2, 5, 11, 59), 'Good morning'],
    [new Date(2026, 2, 5, 12, 0), 'Good afternoon'],
    [new Date(2026, 2, 5, 16, 59), 'Good afternoon'],
    [new Date(2026, 2, 5, 17, 0), 'Good evening'],
  ])('at %s says %s', (at, text) => {
    expect(greeting(at.getHours())).toBe(text);
  });
});

describe('nameParts', () => {
  it.each([
    ['  Ada   Obi  Nwosu ', { first: 'Ada', rest: 'Obi Nwosu', initials: 'AO' }],
    ['chidi', { first: 'chidi', rest: '', initials: 'C' }],
    ['', { first: 'Student', rest: '', initials: 'S' }],
    ['   ', { first: 'Student', rest: '', initials: 'S' }],
  ])('%j', (name, parts) => {
    expect(nameParts(name)).toEqual(parts);
  });
});

describe('timeLeft', () => {
  const now = Date.parse('2026-03-05T12:00:00Z');
  const startedAgo = (ms: number) => new Date(now - ms).toISOString();
  it.each([
    [startedAgo((117 * 60 + 10) * 1000), 7200, '3 min left'],
    [startedAgo(2 * 3600 * 1000), 7200, "time's up — open to submit"],
    [startedAgo(3 * 3600 * 1000), 7200, "time's up — open to submit"],
    [startedAgo(60 * 1000), 1200, '19 min left'],
    [startedAgo(60 * 1000 + 1), 1200, '19 min left'],
    [startedAgo(60 * 1000), null, null],
    ['not a time', 7200, null],
  ])('started %s with %s s', (startedAt, timeLimit, text) => {
    expect(timeLeft({ startedAt, timeLimit }, now)).toBe(text);
  });
});

describe('scoreTrend', () => {
  const entry = (score: number, total: number, i = 0): ScoreEntry => ({
    date: '2026-03-05',
    score,
    total,
    sessionId: `s${i}`,
    type: 'practice',
  });

  it('leaves out unscored sessions and keeps the last seven, oldest first', () => {
    const nine = Array.from({ length: 9 }, (_, i) => entry(i + 1, 10, i));
    const trend = scoreTrend([entry(0, 0, 99), ...nine]);
    expect(trend.entries.map((e) => e.sessionId)).toEqual([
      's2',
      's3',
      's4',
      's5',
      's6',
      's7',
      's8',
    ]);
    expect(trend.average).toBe('60%');
  });

  it.each([
    [[], 0, '0%'],
    [[entry(7, 10)], 1, '70%'],
    [[entry(1, 3), entry(2, 3)], 2, '50%'],
    // 23 of 40 is 57.5 %: the average reads 58, as the results screen does
    [[entry(23, 40)], 1, '58%'],
  ])('%j', (scores, length, average) => {
    const trend = scoreTrend(scores);
    expect(trend.entries).toHaveLength(length);
    expect(trend.average).toBe(average);
  });

  it.each([
    [7, 10, 'good'],
    [69, 100, 'fair'],
    [5, 10, 'fair'],
    [49, 100, 'low'],
    [0, 0, 'low'],
  ])('a bar of %i/%i is %s', (score, total, band) => {
    expect(trendBand(score, total)).toBe(band);
  });
});

describe('rankingRows', () => {
  const row = (rank: number, isMe = false): RankRow => ({ rank, name: `P${rank}`, xp: 100, isMe });
  it.each([
    ['ranked 12th', [row(1), row(2), row(3), row(4), row(12, true)], [1, 2, 3, 12]],
    ['ranked 2nd', [row(1), row(2, true), row(3), row(4)], [1, 2, 3]],
    ['not on the board', [row(1), row(2), row(3), row(4)], [1, 2, 3]],
    ['alone', [row(1, true)], [1]],
    ['empty board', [], []],
  ])('%s', (_case, rows, ranks) => {
    expect(rankingRows(rows).map((r) => r.rank)).toEqual(ranks);
  });
});

describe('subjectRows', () => {
  it('follows the stored order, labels unknown ids by themselves and counts nothing as 0', () => {
    const rows = subjectRows(['physics', 'english', 'astrology'], {
      english: { attempted: 3, correct: 2 },
      physics: { attempted: 0, correct: 0 },
    });
    expect(rows.map((r) => [r.label, r.attempted, r.pct])).toEqual([
      ['Physics', 0, 0],
      ['English Language', 3, 67],
      ['astrology', 0, 0],
    ]);
  });

  it('reads 23 of 40 as 58 %, halves up', () => {
    const [row] = subjectRows(['physics'], { physics: { attempted: 40, correct: 23 } });
    expect(row?.pct).toBe(58);
  });
});

it.each([
  ['mock', 'mock exam'],
  ['practice', 'practice session'],
  ['weak-areas', 'weak-area drill'],
  ['battle', 'exam'],
])('a %s resumes as a %s', (type, name) => {
  expect(resumeTypeName(type)).toBe(name);
});
