import type { LoadedSession } from '@/bridge/examClient';
import type { ComposerPrefill } from '@/bridge/storiesClient';
import { accuracy, hasTargetScore, isMock } from './derive';

/** What the study-proof composer opens with after a session: its subject, caption and numbers. */
export function proofPrefill(session: LoadedSession, targetScore: number | null): ComposerPrefill {
  const r = session.result!;
  const mock = isMock(session);
  const cleared = mock && hasTargetScore(targetScore) && r.score400 >= targetScore;
  const prefill: ComposerPrefill = {
    caption: mock ? `Mock done: ${r.score400}/400${cleared ? '. Target cleared!' : ''}` : '',
    stats: { questions: r.total, accuracy: accuracy(r), ...(mock ? { score: r.score400 } : {}) },
  };
  if (r.subjectOrder.length === 1) prefill.subject = r.subjectOrder[0];
  return prefill;
}
