import { describe, expect, it } from 'vitest';
import { question } from '@/testing/examCore';
import {
  accuracy,
  canPostProof,
  canShare,
  drillTarget,
  formatTimeUsed,
  gradePercent,
  medalFor,
  retryTarget,
  reviewStatus,
  roundedPercent,
  sessionWeakTopics,
  subjectRows,
  timeUsedSeconds,
  xpBarPercent,
} from './derive';
import { loaded, mock298, score } from '@/testing/results';

describe('percentages', () => {
  it.each([
    [13, 20, 65],
    [9, 20, 45],
    [39, 40, 98],
    [57, 200, 29],
    [1, 3, 33],
    [2, 3, 67],
    [0, 0, 0],
    [298, 400, 75],
  ])('%i of %i is %i %%, halves up', (part, whole, pct) => {
    expect(roundedPercent(part, whole)).toBe(pct);
  });

  it('adds up a mock to 298 and grades it on the 400-point scale', () => {
    const s = mock298();
    expect(s.result!.score400).toBe(298);
    expect(gradePercent(s, s.result!)).toBe(75);
    expect(accuracy(s.result!)).toBe(74); // 134 of 180
  });

  it('grades any other session by its accuracy', () => {
    const s = loaded({ type: 'weak-areas', result: score([['physics', 9, 20]]) });
    expect(gradePercent(s, s.result!)).toBe(45);
  });
});

describe('medal and verdict', () => {
  it.each([
    [100, 'trophy', 'gold', 'Outstanding Performance!'],
    [80, 'trophy', 'gold', 'Outstanding Performance!'],
    [79, 'confetti', 'green', 'Excellent Work!'],
    [75, 'confetti', 'green', 'Excellent Work!'],
    [65, 'confetti', 'green', 'Excellent Work!'],
    [64, 'thumbs-up', 'green', 'Good Effort!'],
    [50, 'thumbs-up', 'green', 'Good Effort!'],
    [49, 'barbell', 'blue', "Keep Pushing — You're Improving!"],
    [45, 'barbell', 'blue', "Keep Pushing — You're Improving!"],
    [0, 'barbell', 'blue', "Keep Pushing — You're Improving!"],
  ])('%i %% gives %s (%s) "%s"', (grade, kind, tone, verdict) => {
    expect(medalFor(grade)).toEqual({ kind, tone, verdict });
  });
});

describe('time used', () => {
  it.each([
    ['a mock of 2h 3m, capped at its limit', mock298({ elapsed: 7380 }), 7200, '2h 0m'],
    ['a practice of 754 s', loaded({ elapsed: 754 }), 754, '12m 34s'],
    [
      'no stored figure: submit minus start, rounded',
      loaded({
        elapsed: null,
        startedAt: '2026-12-15T10:00:00.000Z',
        submittedAt: '2026-12-15T11:05:09.600Z',
      }),
      3910,
      '1h 5m',
    ],
    [
      'no stored figure on a timed session: capped',
      loaded({
        elapsed: null,
        timeLimit: 1200,
        startedAt: '2026-12-15T10:00:00.000Z',
        submittedAt: '2026-12-15T13:00:00.000Z',
      }),
      1200,
      '20m 0s',
    ],
    [
      'no stored figure and no submit time',
      loaded({ elapsed: null, submittedAt: null }),
      null,
      '--',
    ],
    ['an unreadable start', loaded({ elapsed: null, startedAt: 'yesterday' }), null, '--'],
    ['nothing at all', loaded({ elapsed: 0 }), 0, '0m 0s'],
  ])('%s', (_name, session, seconds, shown) => {
    expect(timeUsedSeconds(session)).toBe(seconds);
    expect(formatTimeUsed(timeUsedSeconds(session))).toBe(shown);
  });

  it.each([
    [3600, '1h 0m'],
    [3599, '59m 59s'],
    [59, '0m 59s'],
    [36000 + 125, '10h 2m'],
  ])('%i s reads %s', (s, shown) => {
    expect(formatTimeUsed(s)).toBe(shown);
  });
});

describe('XP bar', () => {
  it.each([
    [0, 0],
    [250, 50],
    [499, 99.8],
    [500, 0],
    [1125, 25],
  ])('%i XP fills %d %%', (xp, pct) => {
    expect(xpBarPercent(xp)).toBeCloseTo(pct);
  });
});

describe('subject rows', () => {
  it('keep the first-occurrence order and show each share of correct answers', () => {
    const rows = subjectRows(mock298().result!);
    expect(rows.map((r) => [r.subject, r.label, r.correct, r.total, r.score, r.percent])).toEqual([
      ['english', 'English Language', 45, 60, 75, 75],
      ['mathematics', 'Mathematics', 30, 40, 75, 75],
      ['physics', 'Physics', 20, 40, 50, 50],
      ['chemistry', 'Chemistry', 39, 40, 98, 98],
    ]);
    expect(rows[0]!.color).toBe('#00C853');
  });

  it('name an unknown subject by its id and count an empty one as 0 %', () => {
    const [row] = subjectRows(score([['latin', 0, 0]]));
    expect(row).toMatchObject({ label: 'latin', percent: 0 });
  });
});

describe('weak topics of the session', () => {
  const weak = [
    { subject: 'physics', topic: 'optics', pct: 20, attempted: 5 },
    { subject: 'biology', topic: 'ecology', pct: 25, attempted: 9 },
    { subject: 'physics', topic: 'waves-sound', pct: 30, attempted: 6 },
    { subject: 'mathematics', topic: 'algebra', pct: 40, attempted: 5 },
    { subject: 'physics', topic: 'magnetism', pct: 50, attempted: 7 },
  ];

  it('keep only the subjects met, in store order, at most three', () => {
    const qs = [question('p1', 'physics'), question('m1', 'mathematics')];
    expect(sessionWeakTopics(weak, qs)).toEqual([
      { subject: 'physics', topic: 'optics', pct: 20 },
      { subject: 'physics', topic: 'waves-sound', pct: 30 },
      { subject: 'mathematics', topic: 'algebra', pct: 40 },
    ]);
  });

  it('are none for a session without those subjects or without a store value', () => {
    expect(sessionWeakTopics(weak, [question('c1', 'chemistry')])).toEqual([]);
    expect(sessionWeakTopics(undefined, [question('p1', 'physics')])).toEqual([]);
  });

  it('drill through the exam screen with the topics as a JSON query', () => {
    const target = drillTarget(sessionWeakTopics(weak, [question('b1', 'biology')]));
    expect(target).toEqual({
      name: 'exam',
      params: { type: 'weak-areas' },
      query: { topics: '[{"subject":"biology","topic":"ecology"}]' },
    });
  });
});

describe('review status', () => {
  const q = question('q1', 'physics', { correctIndex: 2 });
  it.each([
    [{ q1: 2 }, 'correct'],
    [{ q1: 0 }, 'wrong'],
    [{ q1: null }, 'skipped'],
    [{}, 'skipped'],
  ])('answers %j: %s', (answers, status) => {
    expect(reviewStatus(q, answers)).toBe(status);
  });
});

describe('sharing', () => {
  const now = Date.parse('2026-12-15T12:00:00.000Z');
  const hoursAgo = (h: number) => new Date(now - h * 3_600_000).toISOString();

  it.each([
    ['13 correct', loaded(), true],
    ['no correct answer', loaded({ result: score([['mathematics', 0, 20]]) }), false],
    ['no result', loaded({ result: null }), false],
    ['not submitted', loaded({ status: 'active' }), false],
  ])('can share with %s: %s', (_name, session, expected) => {
    expect(canShare(session)).toBe(expected);
  });

  it.each([
    ['47 hours ago, online', hoursAgo(47), true, true],
    ['49 hours ago, online', hoursAgo(49), true, false],
    ['exactly 48 hours ago', hoursAgo(48), true, false],
    ['47 hours ago, offline', hoursAgo(47), false, false],
    ['no submit time: counts as now', null, true, true],
    ['an unreadable submit time: counts as now', 'soon', true, true],
  ])('can post proof %s: %s', (_name, submittedAt, online, expected) => {
    expect(canPostProof(loaded({ submittedAt }), online, now)).toBe(expected);
  });

  it('needs a correct answer to post proof', () => {
    const none = loaded({ submittedAt: hoursAgo(1), result: score([['mathematics', 0, 20]]) });
    expect(canPostProof(none, true, now)).toBe(false);
  });
});

describe('retry', () => {
  it.each([
    ['a mock', mock298(), { name: 'exam', params: { type: 'mock' } }],
    [
      'a one-subject practice',
      loaded({ subjects: ['physics'] }),
      { name: 'exam', params: { type: 'practice' }, query: { subject: 'physics' } },
    ],
    [
      'a practice over two subjects',
      loaded({ subjects: ['physics', 'biology'] }),
      { name: 'practice' },
    ],
    [
      'a weak-area drill',
      loaded({ type: 'weak-areas', subjects: ['physics'] }),
      { name: 'practice' },
    ],
  ])('after %s', (_name, session, target) => {
    expect(retryTarget(session)).toEqual(target);
  });
});
