import type { SessionTypeRow } from '@/bridge/examClient';

/** How many questions a mock takes from `subject`, as the mock row of the session types says. */
export function mockCountFor(row: SessionTypeRow, subject: string): number {
  const per = row.questionsPerSubject;
  if (typeof per === 'number') return per;
  return per[subject] ?? per.default ?? 0;
}

/** The most questions a full mock can hold for these subjects. */
export function mockSize(row: SessionTypeRow, subjects: readonly string[]): number {
  return subjects.reduce((sum, subject) => sum + mockCountFor(row, subject), 0);
}

/** The student's subjects that have at least one question on the device. */
export function downloadedSubjects(
  subjects: readonly string[],
  counts: Readonly<Record<string, unknown>>,
): number {
  return subjects.filter((s) => isAvailable(s, counts)).length;
}

export function isAvailable(subject: string, counts: Readonly<Record<string, unknown>>): boolean {
  const n = counts[subject];
  return typeof n === 'number' && n > 0;
}

/** A student without subjects still sits the usual four. */
export function mockSubjectCount(subjects: readonly string[]): number {
  return subjects.length > 0 ? subjects.length : 4;
}
