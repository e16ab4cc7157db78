import type { LocationQuery } from 'vue-router';
import {
  loadSessionTypes,
  resumeActive,
  startMock,
  startPractice,
  startWeakAreaDrill,
  type PracticeFilter,
  type SessionRecord,
  type TopicPair,
} from '@/bridge/examClient';
import type { QuestionRecord } from '@/bridge/questionsClient';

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

const MAX_DRILL_TOPICS = 6;

function first(value: LocationQuery[string] | undefined): string | null {
  const v = Array.isArray(value) ? value[0] : value;
  return typeof v === 'string' ? v : null;
}

/** A query value read as a whole number; null when it is absent or is not one. */
export function integerQuery(text: string | null): number | null {
  if (text === null || text.trim() === '') return null;
  const n = Number(text);
  return Number.isSafeInteger(n) ? n : null;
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

/** The practice query as the core reads it: texts as given, numbers only when they are whole. */
export function practiceFilter(query: LocationQuery): PracticeFilter {
  const filter: PracticeFilter = {};
  const subject = first(query.subject);
  const topic = first(query.topic);
  const difficulty = first(query.difficulty);
  const year = integerQuery(first(query.year));
  const limit = integerQuery(first(query.limit));
  if (subject !== null) filter.subject = subject;
  if (topic !== null) filter.topic = topic;
  if (year !== null) filter.year = year;
  if (difficulty !== null) filter.difficulty = difficulty;
  if (limit !== null) filter.limit = limit;
  return filter;
}

export interface Entered {
  session: SessionRecord;
  questions: QuestionRecord[];
}

function entered(session: SessionRecord | null): Entered {
  if (!session) throw new Error(DEFAULT_ERROR);
  return { session, questions: session.questions ?? [] };
}

/** The unfinished session, or the "GONE" error when there is none. */
export async function resumeExam(): Promise<Entered> {
  const session = await resumeActive();
  if (!session || session.status !== 'active') {
    throw new EntryError('GONE', 'That exam is no longer available.');
  }
  return entered(session);
}

/** Whether `type` names a session a student may start here ("challenge" is played elsewhere). */
export async function isStartableType(type: string): Promise<boolean> {
  const types = await loadSessionTypes();
  // Own keys only: "constructor" or "toString" are no session types.
  return type !== 'challenge' && Object.prototype.hasOwnProperty.call(types, type);
}

/** Asks the core to start a new session of `type` from the route's query. */
export async function startExam(type: string, query: LocationQuery): Promise<Entered> {
  if (!(await isStartableType(type))) throw new EntryError('BAD_TYPE', 'Unknown exam type.');
  if (type === 'mock') return entered(await startMock());
  if (type === 'weak-areas') {
    return entered(await startWeakAreaDrill(parseTopicsQuery(first(query.topics))));
  }
  return entered(await startPractice(practiceFilter(query)));
}
