import subjectsTable from '../../../core/bank/subjects.json';
import { darkInk } from '@/shell/colour';

/** One row of the subjects table; `short` is the name used on chips and compact lists. */
export interface Subject {
  id: string;
  label: string;
  short: string;
  color: string;
  bg: string;
}

// The table's one copy belongs to the question bank's core folder; the page
// reads it at build time.
/** Every subject of the exam, in the order subject lists are shown. */
export const SUBJECTS: readonly Subject[] = subjectsTable;

/** The compulsory subject: first in every mock exam and always part of a setup. */
export const ENGLISH = 'english';

/** The subject's row; an id the table does not know is shown as the id itself. */
export function subjectInfo(id: string): Subject {
  return (
    SUBJECTS.find((s) => s.id === id) ?? {
      id,
      label: id,
      short: id,
      color: '#607D8B',
      bg: '#ECEFF1',
    }
  );
}

/** A subject's colour darkened for text on white or on the subject's own `bg`. */
export function subjectInk(id: string): string {
  return darkInk(subjectInfo(id).color);
}
