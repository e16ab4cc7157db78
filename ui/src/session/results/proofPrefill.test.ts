import { describe, expect, it } from 'vitest';
import type { LoadedSession } from '@/bridge/examClient';
import { proofPrefill } from './proofPrefill';

function session(
  type: string,
  score400: number,
  correct: number,
  total: number,
  subjects: string[],
) {
  return {
    type,
    result: { correct, total, score400, subjectOrder: subjects },
  } as unknown as LoadedSession;
}

describe('the study proof prefill of a session', () => {
  it.each([
    [
      'a mock over the target',
      session('mock', 298, 150, 180, ['english', 'physics']),
      250,
      {
        caption: 'Mock done: 298/400. Target cleared!',
        stats: { questions: 180, accuracy: 83, score: 298 },
      },
    ],
    [
      'a mock under the target',
      session('mock', 200, 90, 180, ['english', 'physics']),
      250,
      { caption: 'Mock done: 200/400', stats: { questions: 180, accuracy: 50, score: 200 } },
    ],
    [
      'a one-subject practice',
      session('practice', 0, 13, 20, ['physics']),
      null,
      { caption: '', subject: 'physics', stats: { questions: 20, accuracy: 65 } },
    ],
  ])('%s', (_, s, target, expected) => {
    expect(proofPrefill(s, target)).toEqual(expected);
  });
});
