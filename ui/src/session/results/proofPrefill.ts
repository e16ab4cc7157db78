import type { LoadedSession } from '@/bridge/examClient';
import type { ComposerPrefill, PreparedPhoto } from '@/bridge/storiesClient';
import type { ResultCardInput } from '@/share/cards';
import { accuracy, hasTargetScore, isMock } from './derive';

/** What the result card shows of a session; the streak is the student's current one. */
export function resultCardInput(session: LoadedSession, streak: number): ResultCardInput {
  const r = session.result!;
  return {
    type: session.type,
    score400: r.score400,
    correct: r.correct,
    total: r.total,
    accuracy: accuracy(r),
    bySubject: r.bySubject,
    subjectOrder: r.subjectOrder,
    label: session.label,
    streak,
  };
}

/** What the study-proof composer opens with after a session: its card, subject, caption and numbers. */
export function proofPrefill(
  session: LoadedSession,
  targetScore: number | null,
  card?: PreparedPhoto,
): ComposerPrefill {
  const r = session.result!;
  const mock = isMock(session);
  const cleared = mock && hasTargetScore(targetScore) && r.score400 >= targetScore;
  const prefill: ComposerPrefill = {
    caption: mock ? `Mock done: ${r.score400}/400${cleared ? '. Target cleared!' : ''}` : '',
    stats: { questions: r.total, accuracy: accuracy(r), ...(mock ? { score: r.score400 } : {}) },
  };
  if (card) prefill.photo = card;
  if (r.subjectOrder.length === 1) prefill.subject = r.subjectOrder[0];
  return prefill;
}
