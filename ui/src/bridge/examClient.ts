import type { ComputedRef } from 'vue';
import { core } from './core';
import { fields, listAt, numOrNull, type Fields } from './decode';
import { refreshMirror, storeView } from './mirror';
import { readQuestionRecord, type QuestionRecord } from './questionsClient';

// The core's exam store (the session engine): typed reads of its snapshot and
// its operations. The snapshot leaves the question list out (it stays small);
// the list comes back from the operations that start or restore a session.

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

function sessionFields(f: Fields): SessionRecord {
  const questions = f.value.questions;
  return {
    id: f.str('id'),
    type: f.str('type'),
    subjects: f.strList('subjects'),
    label: f.strOrNull('label'),
    answers: f.record('answers') as Record<string, number | null>,
    flagged: f.strList('flagged'),
    currentIndex: f.num('currentIndex'),
    timeLimit: f.numOrNull('timeLimit'),
    startedAt: f.str('startedAt'),
    status: f.str('status'),
    // Left out of the snapshot, which stays small; the operations answer it.
    questions:
      questions === undefined
        ? undefined
        : listAt(questions, `${f.where}.questions`, readQuestionRecord),
  };
}

/** A session record, or null where the core answers none. */
function readSession(value: unknown, where: string): SessionRecord | null {
  return value === null || value === undefined ? null : sessionFields(fields(value, where));
}

export function readExam(state: Readonly<Record<string, unknown>>): ExamSnapshot {
  const f = fields(state, 'exam');
  return {
    session: readSession(f.raw('session'), 'exam.session'),
    totalQuestions: f.num('totalQuestions'),
    answeredCount: f.num('answeredCount'),
    flaggedCount: f.num('flaggedCount'),
    flagged: f.strList('flagged'),
    deadline: f.numOrNull('deadline'),
  };
}

/**
 * The exam store's snapshot, kept current by the core's state events. One per
 * screen, so it always reads the mirror of the bridge in use.
 */
export function useExamSnapshot(): ComputedRef<ExamSnapshot> {
  return storeView(TARGET, readExam);
}

export function refreshExam(): Promise<void> {
  return refreshMirror(TARGET);
}

/** A session record answered by an operation, or null for none. */
async function sessionCall(op: string, args?: object): Promise<SessionRecord | null> {
  return readSession(await core<unknown>(TARGET, op, args), `exam.${op}`);
}

// Sessions are started by the core, one operation per type: it selects the
// questions, labels and times the session and stores it, and answers the
// session record with its questions. An empty selection fails with a
// NoQuestionsError whose message the student reads.

/** A timed mock over English and the student's subjects. */
export const startMock = () => sessionCall('startMock', {});

/** What a practice session may be narrowed to; the core fills in what is left out. */
export interface PracticeFilter {
  subject?: string;
  topic?: string;
  year?: number;
  difficulty?: string;
  limit?: number;
}

export const startPractice = (filter: PracticeFilter) => sessionCall('startPractice', filter);

export interface TopicPair {
  subject: string;
  topic: string;
}

/** A timed drill of the given topics, or of the student's known weak topics when none are given. */
export const startWeakAreaDrill = (topics: TopicPair[]) =>
  sessionCall('startWeakAreaDrill', topics.length > 0 ? { topics } : {});

export const resumeActive = () => sessionCall('resumeActive');

/** The session the last submit answered, scored, for the results screen that opens next. */
let submitted: LoadedSession | null = null;

/** Submits the active session; answers it scored, with its questions. */
export async function submitSession(): Promise<LoadedSession | null> {
  const session = readLoadedSession(await core<unknown>(TARGET, 'submit'), 'exam.submit');
  submitted = session?.result ? session : null;
  return session;
}

/**
 * The session just submitted, when it is `sessionId`'s, handed over once: the
 * results screen draws the score from it without waiting for a read of the
 * stored row, which queues behind the work a submit starts in the core.
 */
export function takeSubmitted(sessionId: string): LoadedSession | null {
  const session = submitted;
  submitted = null;
  return session?.id === sessionId ? session : null;
}

export const answer = (questionId: string, optionIndex: number) =>
  core(TARGET, 'answer', { questionId, optionIndex });
export const toggleFlag = (questionId: string) => core(TARGET, 'toggleFlag', { questionId });
export const goTo = (index: number) => core(TARGET, 'goTo', { index });
export const next = () => core(TARGET, 'next');
export const prev = () => core(TARGET, 'prev');
export const persistNow = () => core(TARGET, 'persistNow');
export const clearSession = () => core(TARGET, 'clearSession');
export const abandon = () => core(TARGET, 'abandon');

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

function readScore(value: unknown, where: string): ScoreRecord | null {
  if (value === null || value === undefined) return null;
  const f = fields(value, where);
  const bySubject: Record<string, SubjectScore> = {};
  for (const [subject, entry] of Object.entries(f.record('bySubject'))) {
    const e = fields(entry, `${where}.bySubject.${subject}`);
    bySubject[subject] = {
      correct: e.num('correct'),
      total: e.num('total'),
      score: e.num('score'),
    };
  }
  const order = f.strList('subjectOrder').filter((s) => s in bySubject);
  for (const subject of Object.keys(bySubject)) if (!order.includes(subject)) order.push(subject);
  return {
    correct: f.num('correct'),
    wrong: f.num('wrong'),
    unanswered: f.num('unanswered'),
    total: f.num('total'),
    bySubject,
    subjectOrder: order,
    score400: f.num('score400'),
  };
}

// A session answered by submit or loadResult. An active session (a submit
// that found nothing to do) has no result yet; `elapsed`, `xp` and `synced`
// come from the stored row and are absent until it is read.
function readLoadedSession(value: unknown, where: string): LoadedSession | null {
  if (value === null || value === undefined) return null;
  const f = fields(value, where);
  const session = sessionFields(f);
  const submitted = session.status === 'submitted';
  return {
    ...session,
    questions: f.list('questions', readQuestionRecord),
    submittedAt: submitted ? f.str('submittedAt') : null,
    result: submitted ? readScore(f.raw('result'), `${where}.result`) : null,
    elapsed: numOrNull(f.value.elapsed),
    xp: numOrNull(f.value.xp),
    synced: numOrNull(f.value.synced) ?? 0,
  };
}

/** A submitted session with its questions, answers and score; null when there is none. */
export async function loadResult(sessionId: string): Promise<LoadedSession | null> {
  return readLoadedSession(
    await core<unknown>(TARGET, 'loadResult', { sessionId }),
    'exam.loadResult',
  );
}

/** The XP a session earns for `correct` right answers out of `total` questions. */
export const sessionXp = (correct: number, total: number) =>
  core<number>(TARGET, 'sessionXp', { correct, total });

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
  submitted = null;
}

/** When a timed session runs out, in ms since the epoch; null when untimed. */
export function sessionDeadline(session: SessionRecord): number | null {
  if (!session.timeLimit) return null;
  const started = Date.parse(session.startedAt);
  return Number.isNaN(started) ? null : started + session.timeLimit * 1000;
}

/** One submitted session as `history` lists it, with the stored row's column names. */
export interface HistoryRow {
  id: string;
  type: string;
  subjects: string[];
  submitted_at: string | null;
  /** The study date it was submitted on, as the core counts days. */
  study_date: string | null;
  correct: number;
  total: number;
  score400: number;
  xp: number | null;
  synced: number;
  label: string | null;
}

function readHistoryRow(value: unknown, where: string): HistoryRow {
  const f = fields(value, where);
  return {
    id: f.str('id'),
    type: f.str('type'),
    subjects: f.strList('subjects'),
    submitted_at: f.strOrNull('submitted_at'),
    study_date: f.strOrNull('study_date'),
    correct: f.num('correct'),
    total: f.num('total'),
    score400: f.num('score400'),
    xp: f.numOrNull('xp'),
    synced: f.num('synced'),
    label: f.strOrNull('label'),
  };
}

/** Submitted sessions, newest first; only those of `type` when one is given. */
export async function history(options: { type?: string; limit?: number } = {}) {
  const rows = await core<unknown>(TARGET, 'history', { ...options });
  return listAt(rows, 'exam.history', readHistoryRow);
}

/** The unfinished session as the dashboard's banner shows it. */
export interface ActiveSummary {
  id: string;
  type: string;
  startedAt: string;
  /** Seconds; null for an untimed session. */
  timeLimit: number | null;
  total: number;
  answered: number;
}

function readActiveSummary(value: unknown): ActiveSummary | null {
  if (value === null || value === undefined) return null;
  const f = fields(value, 'exam.activeSummary');
  return {
    id: f.str('id'),
    type: f.str('type'),
    startedAt: f.str('startedAt'),
    timeLimit: f.numOrNull('timeLimit'),
    total: f.num('total'),
    answered: f.num('answered'),
  };
}

/** The stored unfinished session, or null when there is none. */
export async function activeSummary(): Promise<ActiveSummary | null> {
  return readActiveSummary(await core<unknown>(TARGET, 'activeSummary'));
}
