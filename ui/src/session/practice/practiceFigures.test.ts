import { describe, expect, it } from 'vitest';
import { readWeakTopics } from '@/bridge/progressClient';
import { SESSION_TYPES } from '@/testing/examCore';
import { downloadedSubjects, mockSize, mockSubjectCount } from './mockFacts';
import { percentCorrect, scoreBand, shortDate } from './mockRow';
import { drillQuery, weakSeverity } from './weakDrill';

const mock = SESSION_TYPES.mock;

describe('mock card facts', () => {
  it.each([
    [['english', 'physics', 'chemistry', 'biology'], 180, 4],
    [['physics', 'chemistry', 'biology', 'economics'], 160, 4],
    [['english'], 60, 1],
    [[], 0, 4],
  ])('subjects %j: up to %i questions, %i subjects', (subjects, size, count) => {
    expect(mockSize(mock, subjects)).toBe(size);
    expect(mockSubjectCount(subjects)).toBe(count);
  });

  it('counts only subjects with questions on the device', () => {
    const counts = { english: 120, physics: 0, chemistry: 7, economics: 3 };
    expect(downloadedSubjects(['english', 'physics', 'chemistry', 'biology'], counts)).toBe(2);
    expect(downloadedSubjects([], counts)).toBe(0);
  });
});

describe('recent mock rows', () => {
  it.each([
    [400, 'high'],
    [280, 'high'],
    [279, 'middle'],
    [200, 'middle'],
    [199, 'low'],
    [0, 'low'],
  ])('score %i is %s', (score, band) => {
    expect(scoreBand(score)).toBe(band);
  });

  it.each([
    [0, 0, 0],
    [1, 8, 13], // 12.5 rounds up
    [29, 200, 15], // 14.5, which floating point computes as 14.4999…
    [2, 3, 67],
    [1, 3, 33],
    [45, 45, 100],
  ])('%i of %i is %i%%', (correct, total, pct) => {
    expect(percentCorrect(correct, total)).toBe(pct);
  });

  it('shows the local day with a short month', () => {
    // Local noon, so the day is the same in every time zone the test may run in.
    expect(shortDate(new Date(2026, 2, 5, 12).toISOString())).toBe('05 Mar');
    expect(shortDate(new Date(2026, 11, 31, 12).toISOString())).toBe('31 Dec');
    expect(shortDate(null)).toBe('');
    expect(shortDate('not a date')).toBe('');
  });
});

describe('weak areas', () => {
  const seven = Array.from({ length: 7 }, (_, i) => ({
    subject: i % 2 ? 'physics' : 'chemistry',
    topic: `topic-${i + 1}`,
    attempted: 10,
    correct: i,
    pct: i * 10,
    attempts: 10,
  }));

  it('drills the first six topics, in the store order, as subject and topic only', () => {
    const query = drillQuery(readWeakTopics(seven));
    expect(JSON.parse(String(query.topics))).toEqual(
      seven.slice(0, 6).map(({ subject, topic }) => ({ subject, topic })),
    );
  });

  it('skips malformed entries of the store', () => {
    const read = readWeakTopics([null, { subject: 'physics' }, 'x', seven[0]]);
    expect(read.map((t) => t.topic)).toEqual(['topic-1']);
    expect(readWeakTopics(undefined)).toEqual([]);
  });

  it.each([
    [0, 'critical'],
    [39, 'critical'],
    [40, 'low'],
    [54, 'low'],
  ])('%i%% is %s', (pct, severity) => {
    expect(weakSeverity(pct)).toBe(severity);
  });
});
