import type { QuestionRecord } from '@/bridge/questionsClient';

/**
 * Where a switch to `subject` lands: the question last seen in it, else its
 * first unanswered question, else its first question (-1 when it has none).
 */
export function subjectEntry(
  questions: readonly QuestionRecord[],
  answers: Record<string, number | null>,
  subject: string,
  lastSeen: number | undefined,
): number {
  if (lastSeen !== undefined && questions[lastSeen]?.subject === subject) return lastSeen;
  let first = -1;
  for (const [i, q] of questions.entries()) {
    if (q.subject !== subject) continue;
    if (first < 0) first = i;
    if (answers[q.id] == null) return i;
  }
  return first;
}
