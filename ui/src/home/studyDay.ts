import { localDate, startOfDay } from '@/shell/setupForm';

// The study day: a local calendar day, written "YYYY-MM-DD", the same rule the
// core counts streaks and logs by.

/** The study date of a moment. */
export const studyDate = (moment: Date): string => localDate(moment);

/** `date` moved by whole calendar days, read at local noon so no clock change skips a day. */
export function addDays(date: string, days: number): string {
  const start = startOfDay(date);
  if (!start) return date;
  return localDate(new Date(start.getFullYear(), start.getMonth(), start.getDate() + days, 12));
}
