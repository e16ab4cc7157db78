import { darkInk } from '@/shell/colour';

/** One row of the subjects table; `short` is the name used on chips and compact lists. */
export interface Subject {
  id: string;
  label: string;
  short: string;
  color: string;
  bg: string;
}

/** Every subject of the exam, in the order subject lists are shown. */
export const SUBJECTS: readonly Subject[] = [
  { id: 'english', label: 'English Language', short: 'English', color: '#00C853', bg: '#E8FFF1' },
  { id: 'mathematics', label: 'Mathematics', short: 'Maths', color: '#FFB800', bg: '#FFF8E1' },
  { id: 'physics', label: 'Physics', short: 'Physics', color: '#FF5722', bg: '#FBE9E7' },
  { id: 'chemistry', label: 'Chemistry', short: 'Chemistry', color: '#7B1FA2', bg: '#F3E5F5' },
  { id: 'biology', label: 'Biology', short: 'Biology', color: '#2196F3', bg: '#E3F2FD' },
  { id: 'economics', label: 'Economics', short: 'Economics', color: '#009688', bg: '#E0F2F1' },
  { id: 'government', label: 'Government', short: 'Govt', color: '#E91E63', bg: '#FCE4EC' },
  {
    id: 'literature',
    label: 'Literature in English',
    short: 'Literature',
    color: '#795548',
    bg: '#EFEBE9',
  },
  { id: 'commerce', label: 'Commerce', short: 'Commerce', color: '#3F51B5', bg: '#E8EAF6' },
  {
    id: 'accounting',
    label: 'Principles of Accounts',
    short: 'Accounts',
    color: '#607D8B',
    bg: '#ECEFF1',
  },
  { id: 'geography', label: 'Geography', short: 'Geography', color: '#4CAF50', bg: '#E8F5E9' },
  {
    id: 'crs',
    label: 'Christian Religious Studies',
    short: 'CRS',
    color: '#8D6E63',
    bg: '#EFEBE9',
  },
  { id: 'irs', label: 'Islamic Religious Studies', short: 'IRS', color: '#00897B', bg: '#E0F2F1' },
  {
    id: 'agriculture',
    label: 'Agricultural Science',
    short: 'Agric',
    color: '#689F38',
    bg: '#F1F8E9',
  },
];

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
