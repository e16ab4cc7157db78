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

/** The tab a key moves to in a row of `count` tabs (arrows wrap; Home, End), or null for other keys. */
export function tabIndexForKey(key: string, at: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowRight':
      return (at + 1) % count;
    case 'ArrowLeft':
      return (at - 1 + count) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}
