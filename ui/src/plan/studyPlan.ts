import type { LocationQueryRaw } from 'vue-router';
import type { DayFigure, WeakTopic } from '@/bridge/progressClient';
import { SUBJECTS, subjectInfo } from '@/bank/subjects';
import { startOfDay } from '@/shell/setupForm';
import { MONTH_NAMES, shortMonth } from '@/shell/monthNames';
import { roundedPercent } from '@/shell/percent';
import { doneBy, type TodaySession } from './todayWork';

// The study plan's values. Nothing is stored: every value comes again from the
// account, the progress figures and today's submitted sessions each visit.

const DAY_MS = 86_400_000;
/** Without a creation date the preparation is taken to start this long before the exam. */
const DEFAULT_PREP_DAYS = 90;
/** A day of study, shared between the subjects. */
export const SPLIT_MINUTES = 90;
/** A subject with a weak topic gets this much more of the day. */
const WEAK_WEIGHT = 1.6;
/** The drill takes this many of the weakest topics. */
const DRILL_TOPICS = 4;

const NAVY = '#131A45';
const RED = '#E53935';
const GREEN = '#00C853';

/** The subjects table's colour, or `fallback` for an id the table does not know. */
const colorOf = (id: string, fallback: string) =>
  SUBJECTS.find((s) => s.id === id)?.color ?? fallback;

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

/**
 * How far the preparation has run, a whole percentage from 0 to 100: the days gone over the days from
 * the account's creation (or 90 days before the exam) to the exam date. `createdOn` is the study date
 * the core gives the account's creation, so the hour of sign-up does not matter.
 */
export function prepDone(
  examDate: string | null,
  daysToExam: number | null,
  createdOn: string | null,
): number {
  if (!examDate) return 0;
  const exam = startOfDay(examDate);
  if (!exam) return 0;
  const created = createdOn ? startOfDay(createdOn) : null;
  const start = created ? created.getTime() : exam.getTime() - DEFAULT_PREP_DAYS * DAY_MS;
  const span = Math.max(1, Math.round((exam.getTime() - start) / DAY_MS));
  return roundedPercent(Math.min(span, Math.max(0, span - (daysToExam ?? 0))), span);
}

/** "Monday, 5 March". */
export function dateLine(now: Date): string {
  return `${WEEKDAYS[now.getDay()]}, ${now.getDate()} ${MONTH_NAMES[now.getMonth()]}`;
}

/** "2026-03-02" → "2 Mar"; empty for anything else. */
function shortDate(date: string | undefined): string {
  const d = date ? startOfDay(date) : null;
  return d ? `${d.getDate()} ${shortMonth(d.getMonth())}` : '';
}

/** This week (its study dates, Sunday first, as the core gives them): "2 Mar – 8 Mar". */
export function weekRange(week: readonly string[]): string {
  if (week.length === 0) return '';
  return `${shortDate(week[0])} – ${shortDate(week[week.length - 1])}`;
}

export type TaskIcon = 'target' | 'books' | 'mock';

export interface PlanTask {
  key: string;
  name: string;
  subject: string;
  color: string;
  minutes: number;
  questions: number;
  icon: TaskIcon;
  type: 'weak-areas' | 'practice' | 'mock';
  query: LocationQueryRaw;
  done: boolean;
}

/** `subjects` turned left by the weekday, so each day starts with the next subject. */
export function rotateSubjects(subjects: readonly string[], weekday: number): string[] {
  const n = Math.max(1, subjects.length);
  const k = weekday % n;
  return [...subjects.slice(k), ...subjects.slice(0, k)];
}

export interface TaskInputs {
  /** Sunday 0 to Saturday 6. */
  weekday: number;
  subjects: readonly string[];
  weakTopics: readonly WeakTopic[];
  /** The sessions submitted today. */
  todaySessions: readonly Pick<TodaySession, 'type' | 'subjects'>[];
  topicLabel: (subject: string, topic: string) => string;
}

export function todayTasks(input: TaskInputs): PlanTask[] {
  const tasks: PlanTask[] = [];
  const did = (type: string, subject?: string) =>
    doneBy(input.todaySessions, type, subject) !== null;
  const weakest = input.weakTopics[0];
  if (weakest) {
    const info = subjectInfo(weakest.subject);
    tasks.push({
      key: 'drill',
      name: `Drill: ${input.topicLabel(weakest.subject, weakest.topic)}`,
      subject: info.label,
      color: colorOf(weakest.subject, RED),
      minutes: 20,
      questions: 8,
      icon: 'target',
      type: 'weak-areas',
      query: {
        topics: JSON.stringify(
          input.weakTopics.slice(0, DRILL_TOPICS).map(({ subject, topic }) => ({ subject, topic })),
        ),
      },
      done: did('weak-areas'),
    });
  }
  for (const id of rotateSubjects(input.subjects, input.weekday).slice(0, 2)) {
    const info = subjectInfo(id);
    tasks.push({
      key: `practice-${id}`,
      name: `${info.label} practice`,
      subject: info.label,
      color: colorOf(id, GREEN),
      minutes: 25,
      questions: 20,
      icon: 'books',
      type: 'practice',
      query: { subject: id },
      done: did('practice', id),
    });
  }
  if (input.weekday === 0 || input.weekday === 6) {
    tasks.push({
      key: 'mock',
      name: 'Full UTME mock',
      subject: 'All subjects',
      color: NAVY,
      minutes: 120,
      questions: 180,
      icon: 'mock',
      type: 'mock',
      query: {},
      done: did('mock'),
    });
  }
  return tasks;
}

/** Tasks done over tasks, in per cent; 0 without tasks. */
export function donePercent(tasks: readonly PlanTask[]): number {
  return tasks.length ? (tasks.filter((t) => t.done).length / tasks.length) * 100 : 0;
}

export interface WeekDay {
  date: string;
  short: string;
  when: 'past' | 'today' | 'future';
  questions: number;
  done: boolean;
}

/**
 * This week's days, with the questions answered each day: `week` is the core's seven study dates
 * from Sunday and `today` its study date of now.
 */
export function thisWeek(
  today: string,
  week: readonly string[],
  log: Readonly<Record<string, DayFigure>>,
): WeekDay[] {
  return week.map((date, i) => {
    const questions = log[date]?.questions ?? 0;
    return {
      date,
      short: (WEEKDAYS[i] ?? '').slice(0, 3),
      when: date === today ? 'today' : date < today ? 'past' : 'future',
      questions,
      done: questions > 0,
    };
  });
}

export interface SplitRow {
  id: string;
  label: string;
  color: string;
  minutes: number;
  bar: number;
}

/** The 90 minutes of a day shared by weight: a subject with a weak topic weighs 1.6, others 1. */
export function subjectSplit(
  subjects: readonly string[],
  weakTopics: readonly WeakTopic[],
): SplitRow[] {
  const weights = subjects.map((id) =>
    weakTopics.some((w) => w.subject === id) ? WEAK_WEIGHT : 1,
  );
  const sum = weights.reduce((a, b) => a + b, 0);
  return subjects.map((id, i) => {
    const info = subjectInfo(id);
    const minutes = sum > 0 ? Math.round(((weights[i] ?? 1) / sum) * SPLIT_MINUTES) : 0;
    return {
      id,
      label: info.label,
      color: info.color,
      minutes,
      bar: roundedPercent(minutes, SPLIT_MINUTES),
    };
  });
}
