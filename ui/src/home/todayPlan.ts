import type { RouteLocationRaw } from 'vue-router';
import type { ScoreEntry, WeakTopic } from '@/bridge/progressClient';
import type { DrillResult, TodayStatus } from '@/bridge/wordsClient';
import { ENGLISH, subjectInfo } from '@/bank/subjects';
import { doneBy, scoreLine, type TodaySession } from '@/plan/todayWork';

// Today's plan on the dashboard: two or three small steps (the word drill,
// one practice task, the weekly mock). A step is done only by the work it
// proposed, and a done step names the work that did it.

/** A weak-spot drill takes this many of the weakest topics. */
export const PLAN_DRILL_TOPICS = 4;

export type StepIcon = 'words' | 'target' | 'books' | 'mock';

export interface PlanStep {
  key: 'words' | 'practice' | 'mock';
  icon: StepIcon;
  title: string;
  subtitle: string;
  done: boolean;
  doneSubtitle: string;
  to: RouteLocationRaw;
  /** Where a done step goes; a done step without one goes nowhere. */
  doneTo: RouteLocationRaw | null;
  action: string;
}

export interface PlanInputs {
  /** The first of the last seven study dates (today and the six before), as the core counts them. */
  weekStart: string;
  subjects: readonly string[];
  subjectAttempts: Readonly<Record<string, number>>;
  weeklyScores: readonly ScoreEntry[];
  /** The sessions submitted today, newest first. */
  todaySessions: readonly TodaySession[];
  weakTopics: readonly WeakTopic[];
  totalSessionsCompleted: number;
  streak: number;
  words: {
    disabled: boolean;
    todayStatus: TodayStatus;
    dueCount: number;
    learnedCount: number;
    result: DrillResult | null;
  };
  topicLabel: (subject: string, topic: string) => string;
}

export interface TodayPlan {
  isNew: boolean;
  kicker: string;
  headline: string;
  steps: PlanStep[];
  doneCount: number;
  /** Index of the first step not yet done; -1 when all are done. */
  activeIndex: number;
}

/** The subject with the fewest answers, the first in stored order on a tie. */
export function leastPractised(
  subjects: readonly string[],
  attempts: Readonly<Record<string, number>>,
): string {
  let best: string | null = null;
  for (const id of subjects) {
    if (best === null || (attempts[id] ?? 0) < (attempts[best] ?? 0)) best = id;
  }
  return best ?? ENGLISH;
}

function wordsStep(w: PlanInputs['words']): PlanStep | null {
  if (w.disabled || w.todayStatus === 'none') return null;
  const learned = w.todayStatus === 'learned';
  const result = w.result && w.result.total !== null ? w.result : null;
  return {
    key: 'words',
    icon: 'words',
    title: "Learn today's 5 words",
    subtitle: learned
      ? 'Cards seen · finish with the quick drill'
      : `Meanings, synonyms, opposites · ~4 min${w.dueCount > 0 ? ` · +${w.dueCount} to review` : ''}`,
    done: w.todayStatus === 'done',
    doneSubtitle: `${result ? `Done · ${result.correct ?? 0}/${result.total} first try` : 'Done'} · ${w.learnedCount} words in your bank`,
    to: { name: 'word-drill' },
    doneTo: '/words',
    action: learned ? 'Take the drill' : 'Learn the words',
  };
}

const doneSubtitle = (s: TodaySession | null) => {
  const score = s ? scoreLine(s) : '';
  return score ? `Done · ${score}` : 'Done';
};

function drillStep(input: PlanInputs, drill: TodaySession | null): PlanStep {
  const drilled = input.weakTopics.slice(0, PLAN_DRILL_TOPICS);
  const first = drilled[0];
  const more = drilled.length > 1 ? ` + ${drilled.length - 1} more` : '';
  return {
    key: 'practice',
    icon: 'target',
    title: 'Fix your weak spot',
    subtitle: first
      ? `${subjectInfo(first.subject).short} · ${input.topicLabel(first.subject, first.topic)}${more} · 20 min`
      : '',
    done: drill !== null,
    doneSubtitle: doneSubtitle(drill),
    to: {
      name: 'exam',
      params: { type: 'weak-areas' },
      query: {
        topics: JSON.stringify(drilled.map(({ subject, topic }) => ({ subject, topic }))),
      },
    },
    doneTo: null,
    action: 'Start drill',
  };
}

function subjectStep(subjectId: string, isNew: boolean, done: TodaySession | null): PlanStep {
  const subject = subjectInfo(subjectId);
  return {
    key: 'practice',
    icon: 'books',
    title: isNew ? `Answer 10 ${subject.short} questions` : `Practise ${subject.label}`,
    subtitle: isNew
      ? 'See the answer and explanation after each one · no timer'
      : '10 questions with explanations · about 10 min',
    done: done !== null,
    doneSubtitle: doneSubtitle(done),
    to: {
      name: 'exam',
      params: { type: 'practice' },
      query: { subject: subject.id, limit: '10' },
    },
    doneTo: null,
    action: 'Start practice',
  };
}

/**
 * The day's one practice task. Done by a weak-area drill when it proposes the
 * drill, by a practice of its subject when it proposes a subject. The
 * proposal follows the figures, and today's own work moves them (a practice
 * finds weak topics, a drill turns the least-practised subject elsewhere), so
 * once work of the kind is in, the step shows that work: a drill done today,
 * else a practice done today, titled by the subject practised.
 */
function practiceStep(input: PlanInputs, isNew: boolean): PlanStep {
  const drill = doneBy(input.todaySessions, 'weak-areas');
  if (drill) return drillStep(input, drill);
  const practice = doneBy(input.todaySessions, 'practice');
  const practised = practice?.subjects[0];
  if (practice && practised) return subjectStep(practised, isNew, practice);
  if (input.weakTopics.length > 0) return drillStep(input, null);
  return subjectStep(leastPractised(input.subjects, input.subjectAttempts), isNew, null);
}

function mockStep(input: PlanInputs): PlanStep {
  return {
    key: 'mock',
    icon: 'mock',
    title: 'Weekly full mock',
    subtitle: 'Your 400-mark score under real JAMB timing · 2 hrs',
    done: input.weeklyScores.some((s) => s.type === 'mock' && s.date >= input.weekStart),
    doneSubtitle: 'Done this week',
    to: { name: 'exam', params: { type: 'mock' } },
    doneTo: null,
    action: 'Start mock exam',
  };
}

function headline(isNew: boolean, steps: readonly PlanStep[], streak: number): string {
  const done = steps.filter((s) => s.done).length;
  if (done === steps.length) return 'All done. Well done!';
  if (isNew) return 'Two small steps to begin';
  if (done === 0 && streak > 0) return `Keep your ${streak}-day streak alive`;
  if (done === 0) return 'Start with one small step';
  return 'Nice. Keep going';
}

export function todayPlan(input: PlanInputs): TodayPlan {
  const isNew = input.totalSessionsCompleted === 0 && input.words.learnedCount === 0;
  const steps: PlanStep[] = [];
  const words = wordsStep(input.words);
  if (words) steps.push(words);
  steps.push(practiceStep(input, isNew));
  if (!isNew) steps.push(mockStep(input));
  return {
    isNew,
    kicker: isNew ? 'Start here' : "Today's plan",
    headline: headline(isNew, steps, input.streak),
    steps,
    doneCount: steps.filter((s) => s.done).length,
    activeIndex: steps.findIndex((s) => !s.done),
  };
}
