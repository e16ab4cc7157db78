import type { QuestionRecord } from '@/bridge/questionsClient';

/** The session's subjects in the order they first occur in its questions. */
export function subjectsInOrder(questions: readonly QuestionRecord[]): string[] {
  const seen: string[] = [];
  for (const q of questions) if (!seen.includes(q.subject)) seen.push(q.subject);
  return seen;
}

/** 1-based position of each question among the questions of its own subject. */
export function positionsInSubject(questions: readonly QuestionRecord[]): number[] {
  const counts = new Map<string, number>();
  return questions.map((q) => {
    const n = (counts.get(q.subject) ?? 0) + 1;
    counts.set(q.subject, n);
    return n;
  });
}

/** Where the question at `index` stands within its subject: {position, count}; 1 of 1 without one. */
export function positionOf(
  questions: readonly QuestionRecord[],
  index: number,
): { position: number; count: number } {
  const current = questions[index];
  if (!current) return { position: 1, count: 1 };
  let position = 0;
  let count = 0;
  questions.forEach((q, i) => {
    if (q.subject !== current.subject) return;
    count += 1;
    if (i <= index) position += 1;
  });
  return { position, count };
}
