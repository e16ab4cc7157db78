import type { LoadedSession, ScoreRecord } from '@/bridge/examClient';
import type { QuestionRecord } from '@/bridge/questionsClient';
import { question } from './examCore';

// Submitted sessions as the core's loadResult answers them, for results tests.

/** A score record; `bySubject` is given in first-occurrence order. */
export function score(
  bySubject: [subject: string, correct: number, total: number][],
  extra: Partial<ScoreRecord> = {},
): ScoreRecord {
  const map: ScoreRecord['bySubject'] = {};
  let correct = 0;
  let total = 0;
  let score400 = 0;
  for (const [subject, c, t] of bySubject) {
    const s = t > 0 ? Math.floor((200 * c + t) / (2 * t)) : 0;
    map[subject] = { correct: c, total: t, score: s };
    correct += c;
    total += t;
    score400 += s;
  }
  return {
    correct,
    wrong: total - correct,
    unanswered: 0,
    total,
    bySubject: map,
    subjectOrder: bySubject.map(([s]) => s),
    score400,
    ...extra,
  };
}

/** The questions and answers that give `correct` right answers of `total` on one subject. */
export function answered(
  subject: string,
  correct: number,
  total: number,
  skipped = 0,
): { questions: QuestionRecord[]; answers: Record<string, number> } {
  const questions = Array.from({ length: total }, (_, i) =>
    question(`${subject}-${i + 1}`, subject),
  );
  const answers: Record<string, number> = {};
  questions.forEach((q, i) => {
    if (i >= total - skipped) return;
    answers[q.id] = i < correct ? q.correctIndex : q.correctIndex + 1;
  });
  return { questions, answers };
}

/** When the fixture session was submitted; screens that judge freshness pin now against it. */
export const SUBMITTED_AT = '2026-12-15T10:12:34.000Z';

export function loaded(extra: Partial<LoadedSession> = {}): LoadedSession {
  return {
    id: 's1',
    type: 'practice',
    subjects: ['mathematics'],
    label: 'Practice Session',
    answers: {},
    flagged: [],
    currentIndex: 0,
    timeLimit: null,
    startedAt: '2026-12-15T10:00:00.000Z',
    status: 'submitted',
    questions: [],
    submittedAt: SUBMITTED_AT,
    result: score([['mathematics', 13, 20]]),
    elapsed: 754,
    xp: 76,
    synced: 0,
    ...extra,
  };
}

/** The 298 mock: English 45/60, then 30/40, 20/40 and 39/40. */
export function mock298(extra: Partial<LoadedSession> = {}): LoadedSession {
  return loaded({
    type: 'mock',
    label: 'UTME Mock Exam',
    subjects: ['english', 'mathematics', 'physics', 'chemistry'],
    timeLimit: 7200,
    result: score([
      ['english', 45, 60],
      ['mathematics', 30, 40],
      ['physics', 20, 40],
      ['chemistry', 39, 40],
    ]),
    elapsed: 7200,
    xp: 318,
    ...extra,
  });
}
