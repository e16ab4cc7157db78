import { describe, expect, it } from 'vitest';
import type { WeakTopic } from '@/bridge/progressClient';
import {
  dateLine,
  donePercent,
  prepDone,
  rotateSubjects,
  subjectSplit,
  thisWeek,
  todayTasks,
  weekRange,
  type TaskInputs,
} from './studyPlan';
import { sessionsOn } from './todayWork';

/** The core's study dates of the week of Tuesday 3 March 2026, Sunday first. */
const MARCH_WEEK = [
  '2026-03-01',
  '2026-03-02',
  '2026-03-03',
  '2026-03-04',
  '2026-03-05',
  '2026-03-06',
  '2026-03-07',
];

const weak = (subject: string, topic: string): WeakTopic => ({
  subject,
  topic,
  attempted: 10,
  correct: 3,
  pct: 30,
});

describe('prepDone', () => {
  it.each([
    ['created 100 days before with 40 left', '2026-06-10', 40, '2026-03-02', 60],
    ['no creation date with 30 left', '2026-06-10', 30, null, 67],
    ['an unreadable creation date with 30 left', '2026-06-10', 30, 'soon', 67],
    // 23 of 40 days is 57.5 %: halves round up, as every percentage does
    ['created 40 days before with 17 left', '2026-06-10', 17, '2026-05-01', 58],
    ['the exam already passed', '2026-06-10', -3, null, 100],
    ['more days left than the span', '2026-06-10', 200, null, 0],
    ['no exam date', null, null, null, 0],
    ['created on exam day', '2026-06-10', 0, '2026-06-10', 100],
  ])('%s', (_case, examDate, days, createdOn, pct) => {
    expect(prepDone(examDate, days, createdOn)).toBe(pct);
  });
});

it.each([
  [new Date(2026, 2, 2, 9), 'Monday, 2 March'],
  [new Date(2026, 2, 1, 23), 'Sunday, 1 March'],
  [new Date(2026, 11, 31, 8), 'Thursday, 31 December'],
])('the date line of %s', (now, line) => {
  expect(dateLine(now)).toBe(line);
});

it.each([
  [MARCH_WEEK, '1 Mar – 7 Mar'],
  [
    [
      '2026-12-27',
      '2026-12-28',
      '2026-12-29',
      '2026-12-30',
      '2026-12-31',
      '2027-01-01',
      '2027-01-02',
    ],
    '27 Dec – 2 Jan',
  ],
  [[], ''],
])('the range of the week %j', (week, range) => {
  expect(weekRange(week)).toBe(range);
});

describe('todayTasks', () => {
  const subjects = ['A', 'B', 'C', 'D'];
  const base = (over: Partial<TaskInputs>): TaskInputs => ({
    weekday: 3,
    subjects,
    weakTopics: [],
    todaySessions: [],
    topicLabel: (_s, t) => `label of ${t}`,
    ...over,
  });
  const practised = (over: Partial<TaskInputs>) =>
    todayTasks(base(over))
      .filter((t) => t.type === 'practice')
      .map((t) => t.query.subject);

  it.each([
    [0, ['A', 'B']],
    [1, ['B', 'C']],
    [3, ['D', 'A']],
    [4, ['A', 'B']],
    [6, ['C', 'D']],
  ])('on weekday %i practises %j', (weekday, ids) => {
    expect(practised({ weekday })).toEqual(ids);
  });

  it.each([
    [['A'], 2, ['A']],
    [['A', 'B'], 1, ['B', 'A']],
    [['A', 'B'], 2, ['A', 'B']],
  ])('with subjects %j on weekday %i practises %j', (list, weekday, ids) => {
    expect(practised({ subjects: list, weekday })).toEqual(ids);
  });

  it('is two tasks on a Wednesday without weak topics and four on a Saturday with them', () => {
    expect(todayTasks(base({ weekday: 3 })).map((t) => t.key)).toEqual([
      'practice-D',
      'practice-A',
    ]);
    const saturday = todayTasks(
      base({
        weekday: 6,
        weakTopics: ['t1', 't2', 't3', 't4', 't5'].map((t) => weak('physics', t)),
      }),
    );
    expect(saturday.map((t) => t.type)).toEqual(['weak-areas', 'practice', 'practice', 'mock']);
    expect(saturday[0]?.name).toBe('Drill: label of t1');
    expect(saturday[0]?.subject).toBe('Physics');
    expect(JSON.parse(String(saturday[0]?.query.topics))).toHaveLength(4);
    expect(saturday[3]).toMatchObject({ name: 'Full UTME mock', minutes: 120, questions: 180 });
    expect(todayTasks(base({ weekday: 0 })).some((t) => t.type === 'mock')).toBe(true);
  });

  it('counts a practice only for its own subject and any drill for the drill', () => {
    const tasks = todayTasks(
      base({
        weekday: 3,
        weakTopics: [weak('physics', 'waves')],
        todaySessions: [
          { type: 'practice', subjects: ['B'] },
          { type: 'weak-areas', subjects: ['chemistry'] },
          { type: 'mock', subjects: ['D', 'A'] },
        ],
      }),
    );
    expect(tasks.map((t) => [t.key, t.done])).toEqual([
      ['drill', true],
      ['practice-D', false],
      ['practice-A', false],
    ]);
    expect(donePercent(tasks)).toBeCloseTo(100 / 3, 6);
    expect(donePercent([])).toBe(0);
  });
});

it('rotates an empty list without dividing by zero', () => {
  expect(rotateSubjects([], 5)).toEqual([]);
});

describe('thisWeek', () => {
  it('marks the days with answers done and places today among them', () => {
    const week = thisWeek('2026-03-03', MARCH_WEEK, {
      '2026-03-03': { questions: 12, correct: 7 },
      '2026-03-02': { questions: 0, correct: 0 },
      '2026-02-28': { questions: 9, correct: 9 },
    });
    expect(week.map((d) => d.short)).toEqual(['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']);
    expect(week.map((d) => d.date)).toEqual(MARCH_WEEK);
    expect(week.map((d) => d.when)).toEqual([
      'past',
      'past',
      'today',
      'future',
      'future',
      'future',
      'future',
    ]);
    expect(week.map((d) => d.done)).toEqual([false, false, true, false, false, false, false]);
    expect(week[2]?.questions).toBe(12);
  });
});

describe('subjectSplit', () => {
  it.each([
    [['english', 'mathematics', 'physics', 'chemistry'], ['physics'], [20, 20, 31, 20]],
    [['english', 'mathematics', 'physics', 'chemistry'], [], [23, 23, 23, 23]],
    [['english'], ['english'], [90]],
    [[], [], []],
  ])('%j with weak %j', (subjects, weakSubjects, minutes) => {
    const rows = subjectSplit(
      subjects,
      weakSubjects.map((s) => weak(s, 'x')),
    );
    expect(rows.map((r) => r.minutes)).toEqual(minutes);
    for (const r of rows) expect(r.bar).toBe(Math.round((r.minutes / 90) * 100));
  });
});

it('keeps the sessions the core dated today', () => {
  const rows = [
    { id: 'late', study_date: '2026-03-03' },
    { id: 'yesterday', study_date: '2026-03-02' },
    { id: 'undated', study_date: null },
    { id: 'early', study_date: '2026-03-03' },
  ];
  expect(sessionsOn(rows, '2026-03-03').map((r) => r.id)).toEqual(['late', 'early']);
  // Before the core's calendar has arrived nothing counts as today.
  expect(sessionsOn(rows, '')).toEqual([]);
});
