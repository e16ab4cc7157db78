import { computed, type ComputedRef } from 'vue';
import { core } from '@/bridge/core';
import { refreshMirror, storeMirror } from '@/bridge/mirror';

// The page's side of the core's "exam" store: typed reads of its snapshot and
// its operations. The snapshot leaves the question list out (it stays small);
// the list comes back from the operations that start or restore a session.

export interface QuestionRecord {
  id: string;
  subject: string;
  topic: string | null;
  year: number | null;
  difficulty: string | null;
  body: string;
  passage: string | null;
  options: string[];
  correctIndex: number;
  explanation: string | null;
  imagePath: string | null;
}

export interface SessionRecord {
  id: string;
  type: string;
  subjects: string[];
  label: string | null;
  answers: Record<string, number | null>;
  flagged: string[];
  currentIndex: number;
  timeLimit: number | null;
  startedAt: string;
  status: string;
  questions?: QuestionRecord[];
}

export interface ExamSnapshot {
  session: SessionRecord | null;
  totalQuestions: number;
  answeredCount: number;
  flaggedCount: number;
  flagged: string[];
  deadline: number | null;
}

export interface SessionTypeRow {
  label: string;
  timeLimit: number | null;
  questionsPerSubject: number | Record<string, number>;
}

const TARGET = 'exam';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function asSession(value: unknown): SessionRecord | null {
  if (!isRecord(value) || typeof value.id !== 'string') return null;
  return {
    id: value.id,
    type: typeof value.type === 'string' ? value.type : '',
    subjects: Array.isArray(value.subjects) ? value.subjects.map(String) : [],
    label: typeof value.label === 'string' ? value.label : null,
    answers: isRecord(value.answers) ? (value.answers as Record<string, number | null>) : {},
    flagged: Array.isArray(value.flagged) ? value.flagged.map(String) : [],
    currentIndex: typeof value.currentIndex === 'number' ? value.currentIndex : 0,
    timeLimit: typeof value.timeLimit === 'number' ? value.timeLimit : null,
    startedAt: typeof value.startedAt === 'string' ? value.startedAt : '',
    status: typeof value.status === 'string' ? value.status : '',
    questions: Array.isArray(value.questions) ? (value.questions as QuestionRecord[]) : undefined,
  };
}

const num = (v: unknown) => (typeof v === 'number' ? v : 0);

/**
 * The exam store's snapshot, kept current by the core's state events. One per
 * screen, so it always reads the mirror of the bridge in use.
 */
/** The text of a question's correct option; empty when the index names none. */
export function correctOptionText(q: QuestionRecord | null | undefined): string {
  return q ? (q.options[q.correctIndex] ?? '') : '';
}

export function useExamSnapshot(): ComputedRef<ExamSnapshot> {
  return computed<ExamSnapshot>(() => readSnapshot(storeMirror(TARGET).value));
}

function readSnapshot(state: Readonly<Record<string, unknown>>): ExamSnapshot {
  return {
    session: asSession(state.session),
    totalQuestions: num(state.totalQuestions),
    answeredCount: num(state.answeredCount),
    flaggedCount: num(state.flaggedCount),
    flagged: Array.isArray(state.flagged) ? state.flagged.map(String) : [],
    deadline: typeof state.deadline === 'number' ? state.deadline : null,
  };
}

export function refreshExam(): Promise<void> {
  return refreshMirror(TARGET);
}

/** A session record answered by an operation, or null for none. */
export async function sessionCall(op: string, args?: object): Promise<SessionRecord | null> {
  return asSession(await core<unknown>(TARGET, op, args));
}

export interface StartArgs {
  type: string;
  subjects: string[];
  questions: QuestionRecord[];
  timeLimit: number | null;
  label: string | null;
}

export const startSession = (args: StartArgs) => sessionCall('startSession', args);
export const resumeActive = () => sessionCall('resumeActive');
export const submitSession = () => sessionCall('submit');

export const answer = (questionId: string, optionIndex: number) =>
  core(TARGET, 'answer', { questionId, optionIndex });
export const toggleFlag = (questionId: string) => core(TARGET, 'toggleFlag', { questionId });
export const goTo = (index: number) => core(TARGET, 'goTo', { index });
export const next = () => core(TARGET, 'next');
export const prev = () => core(TARGET, 'prev');
export const persistNow = () => core(TARGET, 'persistNow');
export const clearSession = () => core(TARGET, 'clearSession');

/** One subject's part of a scored session. */
export interface SubjectScore {
  correct: number;
  total: number;
  score: number;
}

/**
 * A session's score. A JSON object loses its key order on the way over the
 * bridge, so `subjectOrder` carries the order in which subjects first occur.
 */
export interface ScoreRecord {
  correct: number;
  wrong: number;
  unanswered: number;
  total: number;
  bySubject: Record<string, SubjectScore>;
  subjectOrder: string[];
  score400: number;
}

/** A submitted session rebuilt for its results, with what its row keeps. */
export interface LoadedSession extends SessionRecord {
  questions: QuestionRecord[];
  submittedAt: string | null;
  result: ScoreRecord | null;
  elapsed: number | null;
  xp: number | null;
  synced: number;
}

const intOrNull = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

function asScore(value: unknown): ScoreRecord | null {
  if (!isRecord(value)) return null;
  const bySubject: Record<string, SubjectScore> = {};
  if (isRecord(value.bySubject)) {
    for (const [subject, entry] of Object.entries(value.bySubject)) {
      const e = isRecord(entry) ? entry : {};
      bySubject[subject] = { correct: num(e.correct), total: num(e.total), score: num(e.score) };
    }
  }
  const listed = Array.isArray(value.subjectOrder) ? value.subjectOrder.map(String) : [];
  const order = listed.filter((s) => s in bySubject);
  for (const subject of Object.keys(bySubject)) if (!order.includes(subject)) order.push(subject);
  return {
    correct: num(value.correct),
    wrong: num(value.wrong),
    unanswered: num(value.unanswered),
    total: num(value.total),
    bySubject,
    subjectOrder: order,
    score400: num(value.score400),
  };
}

function asLoadedSession(value: unknown): LoadedSession | null {
  const session = asSession(value);
  if (!session || !isRecord(value)) return null;
  return {
    ...session,
    questions: session.questions ?? [],
    submittedAt: typeof value.submittedAt === 'string' ? value.submittedAt : null,
    result: asScore(value.result),
    elapsed: intOrNull(value.elapsed),
    xp: intOrNull(value.xp),
    synced: num(value.synced),
  };
}

/** A submitted session with its questions, answers and score; null when there is none. */
export async function loadResult(sessionId: string): Promise<LoadedSession | null> {
  return asLoadedSession(await core<unknown>(TARGET, 'loadResult', { sessionId }));
}

/** The XP a session earns for `correct` right answers out of `total` questions. */
export const sessionXp = (correct: number, total: number) =>
  core<number>(TARGET, 'sessionXp', { correct, total });
export const abandon = () => core(TARGET, 'abandon');

let sessionTypes: Promise<Record<string, SessionTypeRow>> | null = null;

/** The table of session types, read from the core once. */
export function loadSessionTypes(): Promise<Record<string, SessionTypeRow>> {
  sessionTypes ??= core<Record<string, SessionTypeRow>>(TARGET, 'sessionTypes').catch((e) => {
    sessionTypes = null;
    throw e;
  });
  return sessionTypes;
}

/** Forgets what was read once (tests swap bridges between cases). */
export function resetExamClient(): void {
  sessionTypes = null;
}

/** When a timed session runs out, in ms since the epoch; null when untimed. */
export function sessionDeadline(session: SessionRecord): number | null {
  if (!session.timeLimit) return null;
  const started = Date.parse(session.startedAt);
  return Number.isNaN(started) ? null : started + session.timeLimit * 1000;
}

// The question store's selections, each answering {questions}.

async function questionsOf(op: string, args: object): Promise<QuestionRecord[]> {
  const result = await core<unknown>('questions', op, args);
  return isRecord(result) && Array.isArray(result.questions)
    ? (result.questions as QuestionRecord[])
    : [];
}

export const selectMock = (subjects: string[]) => questionsOf('startMockSession', { subjects });
export const selectWeakAreas = (topics: { subject: string; topic: string }[]) =>
  questionsOf('startWeakAreaDrill', { topics });
export const selectPractice = (filter: Record<string, unknown>) =>
  questionsOf('startPracticeSession', filter);

/** Queues a report of a faulty question; it waits in the outbox while offline. */
export function flagQuestion(questionId: string, reason: string, note: string | null) {
  return core('questions', 'flagQuestion', { questionId, reason, note });
}

/** One submitted session as `history` lists it, with the stored row's column names. */
export interface HistoryRow {
  id: string;
  type: string;
  subjects: string[];
  submitted_at: string | null;
  correct: number;
  total: number;
  score400: number;
  xp: number | null;
  synced: number;
  label: string | null;
}

const textOrNull = (v: unknown) => (typeof v === 'string' ? v : null);

function asHistoryRow(value: unknown): HistoryRow | null {
  if (!isRecord(value) || typeof value.id !== 'string') return null;
  return {
    id: value.id,
    type: typeof value.type === 'string' ? value.type : '',
    subjects: Array.isArray(value.subjects) ? value.subjects.map(String) : [],
    submitted_at: textOrNull(value.submitted_at),
    correct: num(value.correct),
    total: num(value.total),
    score400: num(value.score400),
    xp: typeof value.xp === 'number' ? value.xp : null,
    synced: num(value.synced),
    label: textOrNull(value.label),
  };
}

/** Submitted sessions, newest first; only those of `type` when one is given. */
export async function history(options: { type?: string; limit?: number } = {}) {
  const rows = await core<unknown>(TARGET, 'history', { ...options });
  if (!Array.isArray(rows)) return [];
  return rows.map(asHistoryRow).filter((r): r is HistoryRow => r !== null);
}
