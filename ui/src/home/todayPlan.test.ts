import { describe, expect, it } from 'vitest';
import type { ScoreEntry, WeakTopic } from '@/bridge/progressClient';
import type { TodaySession } from '@/plan/todayWork';
import { leastPractised, todayPlan, type PlanInputs } from './todayPlan';

const TODAY = '2026-03-05';
/** Six days before TODAY: the core's first of the last seven days. */
const WEEK_START = '2026-02-27';

const weak = (subject: string, topic: string, pct = 30): WeakTopic => ({
  subject,
  topic,
  attempted: 10,
  correct: pct / 10,
  pct,
});

const score = (date: string, type: string, s = 7, total = 10): ScoreEntry => ({
  date,
  score: s,
  total,
  sessionId: `${date}-${type}`,
  type,
});

const done = (type: string, subject: string, correct = 7, total = 10): TodaySession => ({
  type,
  subjects: [subject],
  correct,
  total,
});

function inputs(over: Partial<PlanInputs> = {}, words: Partial<PlanInputs['words']> = {}) {
  const base: PlanInputs = {
    weekStart: WEEK_START,
    subjects: ['english', 'mathematics', 'physics', 'chemistry'],
    subjectAttempts: {},
    weeklyScores: [],
    todaySessions: [],
    weakTopics: [],
    totalSessionsCompleted: 3,
    streak: 0,
    words: {
      disabled: false,
      todayStatus: 'new',
      dueCount: 0,
      learnedCount: 10,
      result: null,
    },
    topicLabel: (_s, t) => t.toUpperCase(),
  };
  return { ...base, ...over, words: { ...base.words, ...words } };
}

describe('todayPlan', () => {
  it('starts a new student with two small steps and no mock', () => {
    const plan = todayPlan(inputs({ totalSessionsCompleted: 0 }, { learnedCount: 0 }));
    expect(plan.kicker).toBe('Start here');
    expect(plan.headline).toBe('Two small steps to begin');
    expect(plan.steps.map((s) => s.key)).toEqual(['words', 'practice']);
    expect(plan.activeIndex).toBe(0);
    expect(plan.steps[1]?.title).toBe('Answer 10 English questions');
    expect(plan.steps[1]?.subtitle).toBe(
      'See the answer and explanation after each one · no timer',
    );
  });

  it('drills the first four of six weak topics and names the rest as a count', () => {
    const six = ['a', 'b', 'c', 'd', 'e', 'f'].map((t) => weak('mathematics', t));
    const step = todayPlan(inputs({ weakTopics: six })).steps[1];
    expect(step?.subtitle).toBe('Maths · A + 3 more · 20 min');
    const query = (step?.to as { query: { topics: string } }).query;
    expect(JSON.parse(query.topics)).toEqual(
      ['a', 'b', 'c', 'd'].map((topic) => ({ subject: 'mathematics', topic })),
    );
    expect(todayPlan(inputs({ weakTopics: six.slice(0, 1) })).steps[1]?.subtitle).toBe(
      'Maths · A · 20 min',
    );
  });

  it('practises the least-practised subject when nothing is weak', () => {
    const step = todayPlan(
      inputs({ subjectAttempts: { english: 5, mathematics: 2, physics: 2, chemistry: 9 } }),
    ).steps[1];
    expect(step?.title).toBe('Practise Mathematics');
    expect(step?.to).toEqual({
      name: 'exam',
      params: { type: 'practice' },
      query: { subject: 'mathematics', limit: '10' },
    });
  });

  it.each([
    [[], {}, 'english'],
    [['physics', 'biology'], {}, 'physics'],
    [['physics', 'biology'], { physics: 1 }, 'biology'],
  ])('least practised of %j with %j is %s', (subjects, attempts, id) => {
    expect(leastPractised(subjects, attempts)).toBe(id);
  });

  it.each([
    ['the word feed is missing', { todayStatus: 'none' as const }, false],
    ['words are switched off', { disabled: true }, false],
    ['the words are new', {}, true],
  ])('word step when %s: shown %s', (_case, words, shown) => {
    const keys = todayPlan(inputs({}, words)).steps.map((s) => s.key);
    expect(keys.includes('words')).toBe(shown);
  });

  it.each([
    [
      { todayStatus: 'new' as const, dueCount: 3 },
      'Meanings, synonyms, opposites · ~4 min · +3 to review',
      'Learn the words',
    ],
    [
      { todayStatus: 'learned' as const, dueCount: 3 },
      'Cards seen · finish with the quick drill',
      'Take the drill',
    ],
  ])('words step %j', (words, subtitle, action) => {
    const step = todayPlan(inputs({}, words)).steps[0];
    expect(step?.subtitle).toBe(subtitle);
    expect(step?.action).toBe(action);
  });

  it('reads a done word drill with its first-try score and goes to the word list', () => {
    const step = todayPlan(
      inputs(
        {},
        {
          todayStatus: 'done',
          learnedCount: 15,
          result: { date: TODAY, correct: 4, total: 5, xp: 20 },
        },
      ),
    ).steps[0];
    expect(step?.done).toBe(true);
    expect(step?.doneSubtitle).toBe('Done · 4/5 first try · 15 words in your bank');
    expect(step?.doneTo).toBe('/words');
    const noTotal = todayPlan(inputs({}, { todayStatus: 'done', learnedCount: 5 })).steps[0];
    expect(noTotal?.doneSubtitle).toBe('Done · 5 words in your bank');
  });

  it('counts a mock within the last seven days, and no mock as the practice', () => {
    const plan = todayPlan(
      inputs({
        weeklyScores: [score('2026-02-27', 'mock')],
        todaySessions: [done('practice', 'physics', 6, 10)],
      }),
    );
    expect(plan.steps.map((s) => s.done)).toEqual([false, true, true]);
    expect(plan.headline).toBe('Nice. Keep going');
    // Seven days back is one day too many.
    const lastWeek = todayPlan(inputs({ weeklyScores: [score('2026-02-26', 'mock')] }));
    expect(lastWeek.steps[2]?.done).toBe(false);
    // A mock today is not a practice.
    const mocked = todayPlan(inputs({ todaySessions: [done('mock', 'english')] }));
    expect(mocked.steps[1]?.done).toBe(false);
  });

  // The faults seen: a maths practice turned the step to the least-practised
  // subject (English) and called it done with maths' score; an earlier
  // practice marked the weak-spot drill done though the drill was discarded.
  it.each([
    [
      'a maths practice, the least-practised subject moving to English',
      { subjectAttempts: { english: 0, mathematics: 20, physics: 5, chemistry: 5 } },
      [done('practice', 'mathematics', 6, 20)],
      ['Practise Mathematics', true, 'Done · 6/20'],
    ],
    [
      'a maths practice that found weak topics',
      { weakTopics: [weak('mathematics', 'algebra')] },
      [done('practice', 'mathematics', 6, 20)],
      ['Practise Mathematics', true, 'Done · 6/20'],
    ],
    [
      'weak topics and no drill submitted',
      { weakTopics: [weak('mathematics', 'algebra')] },
      [],
      ['Fix your weak spot', false, 'Done'],
    ],
    [
      'a drill submitted after a practice',
      { weakTopics: [weak('mathematics', 'algebra')] },
      [done('weak-areas', 'mathematics', 5, 8), done('practice', 'physics', 6, 20)],
      ['Fix your weak spot', true, 'Done · 5/8'],
    ],
    [
      'a drill that cleared every weak topic',
      {},
      [done('weak-areas', 'mathematics', 8, 8)],
      ['Fix your weak spot', true, 'Done · 8/8'],
    ],
    [
      'no work today',
      { subjectAttempts: { english: 3, mathematics: 2, physics: 4, chemistry: 9 } },
      [],
      ['Practise Mathematics', false, 'Done'],
    ],
  ])('practice step after %s', (_case, over, todaySessions, [title, isDone, doneLine]) => {
    const step = todayPlan(inputs({ ...over, todaySessions })).steps[1];
    expect([step?.title, step?.done, step?.doneSubtitle]).toEqual([title, isDone, doneLine]);
  });

  it.each([
    [
      'every step done',
      { todayStatus: 'done' as const },
      [done('practice', 'english'), done('mock', 'english')],
      4,
      'All done. Well done!',
    ],
    ['nothing done with a streak', {}, [], 4, 'Keep your 4-day streak alive'],
    ['nothing done without a streak', {}, [], 0, 'Start with one small step'],
  ])('headline with %s', (_case, words, todaySessions, streak, text) => {
    const weeklyScores = todaySessions.some((s) => s.type === 'mock') ? [score(TODAY, 'mock')] : [];
    const plan = todayPlan(inputs({ weeklyScores, todaySessions, streak }, words));
    expect(plan.kicker).toBe("Today's plan");
    expect(plan.headline).toBe(text);
  });
});
