import { describe, expect, it } from 'vitest';
import type { ScoreEntry, WeakTopic } from '@/bridge/progressClient';
import { leastPractised, todayPlan, type PlanInputs } from './todayPlan';

const TODAY = '2026-03-05';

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

function inputs(over: Partial<PlanInputs> = {}, words: Partial<PlanInputs['words']> = {}) {
  const base: PlanInputs = {
    today: TODAY,
    subjects: ['english', 'mathematics', 'physics', 'chemistry'],
    subjectAttempts: {},
    weeklyScores: [],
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

  it('counts a practice today and a mock within the last seven days', () => {
    const plan = todayPlan(
      inputs({
        weeklyScores: [
          score('2026-02-27', 'mock'),
          score(TODAY, 'practice', 6, 10),
          score(TODAY, 'weak-areas', 3, 8),
        ],
      }),
    );
    expect(plan.steps.map((s) => s.done)).toEqual([false, true, true]);
    expect(plan.steps[1]?.doneSubtitle).toBe('Done · 3/8');
    expect(plan.headline).toBe('Nice. Keep going');
    // Seven days back is one day too many.
    const lastWeek = todayPlan(inputs({ weeklyScores: [score('2026-02-26', 'mock')] }));
    expect(lastWeek.steps[2]?.done).toBe(false);
    // A mock today is not a practice.
    expect(todayPlan(inputs({ weeklyScores: [score(TODAY, 'mock')] })).steps[1]?.done).toBe(false);
  });

  it.each([
    [
      'every step done',
      { todayStatus: 'done' as const },
      [score(TODAY, 'practice'), score(TODAY, 'mock')],
      4,
      'All done. Well done!',
    ],
    ['nothing done with a streak', {}, [], 4, 'Keep your 4-day streak alive'],
    ['nothing done without a streak', {}, [], 0, 'Start with one small step'],
  ])('headline with %s', (_case, words, weeklyScores, streak, text) => {
    const plan = todayPlan(inputs({ weeklyScores, streak }, words));
    expect(plan.kicker).toBe("Today's plan");
    expect(plan.headline).toBe(text);
  });
});
