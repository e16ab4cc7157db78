import type { RouteLocationRaw } from 'vue-router';
import { subjectInfo } from '@/bank/subjects';
import type { LoadedSession, ScoreRecord } from '@/bridge/examClient';
import { readWeakTopics, type WeakTopic as ProgressWeakTopic } from '@/bridge/progressClient';
import type { QuestionRecord } from '@/bridge/questionsClient';
import { roundedPercent } from '@/shell/percent';

// What the results screen shows, worked out from the loaded session and the
// store values it is given, so each rule can be checked on its own.

export const LEVEL_XP = 500;
const PROOF_WINDOW_MS = 48 * 3_600_000;
const SESSION_WEAK_TOPICS = 3;

export { roundedPercent };

export const isMock = (session: { type: string }) => session.type === 'mock';

export function accuracy(result: ScoreRecord): number {
  return roundedPercent(result.correct, result.total);
}

/** The percentage the verdict is given for: the 400-point score for a mock, else the accuracy. */
export function gradePercent(session: LoadedSession, result: ScoreRecord): number {
  return isMock(session) ? roundedPercent(result.score400, 400) : accuracy(result);
}

export type MedalKind = 'trophy' | 'confetti' | 'thumbs-up' | 'barbell';
export type MedalTone = 'gold' | 'green' | 'blue';

export interface Medal {
  kind: MedalKind;
  tone: MedalTone;
  verdict: string;
}

export function medalFor(grade: number): Medal {
  if (grade >= 80) return { kind: 'trophy', tone: 'gold', verdict: 'Outstanding Performance!' };
  if (grade >= 65) return { kind: 'confetti', tone: 'green', verdict: 'Excellent Work!' };
  if (grade >= 50) return { kind: 'thumbs-up', tone: 'green', verdict: 'Good Effort!' };
  return { kind: 'barbell', tone: 'blue', verdict: "Keep Pushing — You're Improving!" };
}

/**
 * Seconds the session took: the stored figure, else the span from start to
 * submit; never more than a timed session allows. Null when neither is known.
 */
export function timeUsedSeconds(session: LoadedSession): number | null {
  let seconds = session.elapsed;
  if (seconds === null && session.submittedAt && session.startedAt) {
    const span = Date.parse(session.submittedAt) - Date.parse(session.startedAt);
    if (Number.isFinite(span)) seconds = Math.max(0, Math.round(span / 1000));
  }
  if (seconds === null) return null;
  return session.timeLimit ? Math.min(seconds, session.timeLimit) : seconds;
}

/** "2h 5m" from a whole hour on, "12m 34s" below it, "--" when unknown. */
export function formatTimeUsed(seconds: number | null): string {
  if (seconds === null || !Number.isFinite(seconds)) return '--';
  const s = Math.max(0, Math.round(seconds));
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  return hours >= 1 ? `${hours}h ${minutes}m` : `${minutes}m ${s % 60}s`;
}

/** How far into the current level the XP total is, as a percentage of a level. */
export function xpBarPercent(xp: number): number {
  const within = ((xp % LEVEL_XP) + LEVEL_XP) % LEVEL_XP;
  return (within / LEVEL_XP) * 100;
}

export interface SubjectRow {
  subject: string;
  label: string;
  color: string;
  correct: number;
  total: number;
  score: number;
  percent: number;
}

/** One row per subject, in the order the subjects first came up in the session. */
export function subjectRows(result: ScoreRecord): SubjectRow[] {
  return result.subjectOrder.map((subject) => {
    const entry = result.bySubject[subject] ?? { correct: 0, total: 0, score: 0 };
    const info = subjectInfo(subject);
    return {
      subject,
      label: info.label,
      color: info.color,
      correct: entry.correct,
      total: entry.total,
      score: entry.score,
      percent: roundedPercent(entry.correct, entry.total),
    };
  });
}

/** A weak topic as the results list it: which one and how weak. */
export type WeakTopic = Pick<ProgressWeakTopic, 'subject' | 'topic' | 'pct'>;

/** The student's weak topics that belong to a subject met in this session, the first three. */
export function sessionWeakTopics(weakTopics: unknown, questions: QuestionRecord[]): WeakTopic[] {
  const met = new Set(questions.map((q) => q.subject));
  return readWeakTopics(weakTopics)
    .filter((w) => met.has(w.subject))
    .slice(0, SESSION_WEAK_TOPICS)
    .map(({ subject, topic, pct }) => ({ subject, topic, pct }));
}

/** A weak-area drill over exactly these topics. */
export function drillTarget(topics: WeakTopic[]): RouteLocationRaw {
  const pairs = topics.map(({ subject, topic }) => ({ subject, topic }));
  return { name: 'exam', params: { type: 'weak-areas' }, query: { topics: JSON.stringify(pairs) } };
}

export type ReviewStatus = 'correct' | 'wrong' | 'skipped';

export function reviewStatus(
  question: QuestionRecord,
  answers: Record<string, number | null>,
): ReviewStatus {
  const chosen = answers[question.id];
  if (chosen === undefined || chosen === null) return 'skipped';
  return chosen === question.correctIndex ? 'correct' : 'wrong';
}

const correctCount = (session: LoadedSession) => session.result?.correct ?? 0;

/** Only a finished session with something right in it is worth sharing. */
export function canShare(session: LoadedSession): boolean {
  return session.status === 'submitted' && correctCount(session) > 0;
}

/**
 * Study proof must be fresh and needs the network to be posted: a shareable
 * session submitted under 48 hours ago. An unknown submit time counts as now.
 */
export function canPostProof(session: LoadedSession, online: boolean, now = Date.now()): boolean {
  if (!online || !canShare(session)) return false;
  const submitted = session.submittedAt ? Date.parse(session.submittedAt) : Number.NaN;
  const at = Number.isFinite(submitted) ? submitted : now;
  return now - at < PROOF_WINDOW_MS;
}

/** Where "New Mock Exam" or "Practise Again" leads: the same kind of session, fresh. */
export function retryTarget(session: LoadedSession): RouteLocationRaw {
  if (isMock(session)) return { name: 'exam', params: { type: 'mock' } };
  if (session.type === 'practice' && session.subjects.length === 1) {
    return { name: 'exam', params: { type: 'practice' }, query: { subject: session.subjects[0] } };
  }
  return { name: 'practice' };
}

export const hasTargetScore = (target: unknown): target is number =>
  typeof target === 'number' && target > 0;
