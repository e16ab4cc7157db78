import type { LocationQuery } from 'vue-router';
import { ENGLISH } from '@/bank/subjects';
import {
  loadSessionTypes,
  resumeActive,
  startSession,
  type SessionRecord,
} from '@/bridge/examClient';
import { readProgress, refreshProgressNow } from '@/bridge/progressClient';
import {
  selectMock,
  selectPractice,
  selectWeakAreas,
  type QuestionRecord,
} from '@/bridge/questionsClient';
import { readUser } from '@/bridge/userClient';
import { storeMirror } from '@/bridge/mirror';
import { subjectsInOrder } from './sessionLayout';
import { loadTopicLabels, topicLabel } from './topicLabel';

export type EntryCode = 'EMPTY' | 'GONE' | 'BAD_TYPE' | 'ERROR';

/** Why the screen could not be entered, as the student is told. */
export class EntryError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

export const DEFAULT_ERROR = 'Could not load questions. Please try again.';

/** The error shown for a failure: its own code and message where it has them. */
export function entryError(e: unknown): { code: string; message: string } {
  const record = e as { code?: unknown; message?: unknown } | null;
  const code = typeof record?.code === 'string' && record.code !== '' ? record.code : 'ERROR';
  const message =
    typeof record?.message === 'string' && record.message !== '' ? record.message : DEFAULT_ERROR;
  return { code, message };
}

const PRACTICE_DEFAULT_LIMIT = 20;
const PRACTICE_MAX_LIMIT = 60;
const MAX_DRILL_TOPICS = 6;
const KNOWN_WEAK_TOPICS = 4;

function first(value: LocationQuery[string] | undefined): string | null {
  const v = Array.isArray(value) ? value[0] : value;
  return typeof v === 'string' ? v : null;
}

/** English first, then the student's other subjects in their stored order. */
export function subjectOrder(subjects: unknown): string[] {
  const list = Array.isArray(subjects) ? subjects.filter((s) => typeof s === 'string') : [];
  return [ENGLISH, ...list.filter((s) => s !== ENGLISH)];
}

/** The `limit` query as a count: 20 when absent, zero or not a number; never above 60. */
export function practiceLimit(text: string | null): number {
  const n = text === null ? Number.NaN : Math.floor(Number(text));
  if (!Number.isFinite(n) || n <= 0) return PRACTICE_DEFAULT_LIMIT;
  return Math.min(n, PRACTICE_MAX_LIMIT);
}

export interface TopicPair {
  subject: string;
  topic: string;
}

/** The `topics` query: a JSON array of {subject, topic}; anything else gives none. */
export function parseTopicsQuery(text: string | null): TopicPair[] {
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const pairs: TopicPair[] = [];
  for (const entry of parsed) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { subject, topic } = entry as Record<string, unknown>;
    if (typeof subject === 'string' && subject && typeof topic === 'string' && topic) {
      pairs.push({ subject, topic });
    }
  }
  return pairs.slice(0, MAX_DRILL_TOPICS);
}

export interface Entered {
  session: SessionRecord;
  questions: QuestionRecord[];
}

/** The unfinished session, or the "GONE" error when there is none. */
export async function resumeExam(): Promise<Entered> {
  const session = await resumeActive();
  if (!session || session.status !== 'active') {
    throw new EntryError('GONE', 'That exam is no longer available.');
  }
  return { session, questions: session.questions ?? [] };
}

async function weakTopicsKnown(): Promise<TopicPair[]> {
  await refreshProgressNow();
  const weak = readProgress(storeMirror('progress').value).weakTopics;
  return parseTopicsQuery(JSON.stringify(weak)).slice(0, KNOWN_WEAK_TOPICS);
}

/** Assembles the questions for a new session of `type` and starts it in the exam store. */
export async function startExam(type: string, query: LocationQuery): Promise<Entered> {
  const types = await loadSessionTypes();
  const row = types[type];
  if (!row || type === 'challenge') throw new EntryError('BAD_TYPE', 'Unknown exam type.');
  const order = subjectOrder(readUser(storeMirror('user').value).subjects);

  let subjects: string[];
  let questions: QuestionRecord[];
  let label: string | null = row.label;
  let timeLimit = row.timeLimit;

  if (type === 'mock') {
    subjects = order;
    questions = await selectMock(order);
  } else if (type === 'weak-areas') {
    let topics = parseTopicsQuery(first(query.topics));
    if (topics.length === 0) topics = await weakTopicsKnown();
    if (topics.length === 0) {
      throw new EntryError(
        'EMPTY',
        'Answer a few practice questions first so we can find your weak topics.',
      );
    }
    questions = await selectWeakAreas(topics);
    subjects = subjectsInOrder(questions);
  } else {
    const subject = first(query.subject) || order[0]!;
    const topic = first(query.topic) || null;
    const yearText = first(query.year);
    const year = yearText ? Number(yearText) : Number.NaN;
    const difficulty = first(query.difficulty) || null;
    const filter: Record<string, unknown> = { subject, limit: practiceLimit(first(query.limit)) };
    if (topic) filter.topic = topic;
    if (Number.isInteger(year) && year > 0) filter.year = year;
    if (difficulty) filter.difficulty = difficulty;
    questions = await selectPractice(filter);
    subjects = [subject];
    timeLimit = null;
    if (topic) await loadTopicLabels();
    label = topic ? topicLabel(subject, topic) : 'Practice';
  }

  const session = await startSession({ type, subjects, questions, timeLimit, label });
  if (!session) throw new Error(DEFAULT_ERROR);
  return { session, questions: session.questions ?? questions };
}
