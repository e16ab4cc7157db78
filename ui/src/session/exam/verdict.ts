import type { QuestionRecord } from '@/bridge/questionsClient';
import { optionLetter } from '../optionLetter';

/** How a practice answer went, as the way-on bar says it: letters of the chosen and right options. */
export interface Verdict {
  right: boolean;
  chosen: string;
  correct: string;
}

/** The verdict on an answered question; null while it is unanswered. */
export function verdictOf(
  question: QuestionRecord,
  chosen: number | null | undefined,
): Verdict | null {
  if (chosen === null || chosen === undefined) return null;
  return {
    right: chosen === question.correctIndex,
    chosen: optionLetter(chosen),
    correct: optionLetter(question.correctIndex),
  };
}
