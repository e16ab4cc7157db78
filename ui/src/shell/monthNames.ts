/** The months in English, January first: the one list every date text reads. */
export const MONTH_NAMES = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
] as const;

/** "Sep" for 8: the first three letters of a month (0-based), or "" out of range. */
export function shortMonth(index: number): string {
  return MONTH_NAMES[index]?.slice(0, 3) ?? '';
}
