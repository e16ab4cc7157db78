import { examDateText } from '@/profile/profile';
import { MONTH_NAMES } from './monthNames';
import { isValidExamDate, startOfDay, tomorrow } from './setupForm';

// The exam date as the student enters it: day first, then month, then year,
// each chosen on its own, the way Nigerian students write dates. The form
// keeps the three parts, so a half-chosen date can say what is still missing;
// the account only ever receives the joined "YYYY-MM-DD" text.

/** The chosen parts as written ("" while not chosen): day "1"–"31", month "1"–"12", year "2027". */
export interface DateParts {
  day: string;
  month: string;
  year: string;
}

export const NO_DATE: DateParts = { day: '', month: '', year: '' };

/** How many years the year list offers from the earliest allowed day's year. */
const YEARS_OFFERED = 5;

/** The parts of a "YYYY-MM-DD" date; all empty for anything else. */
export function partsOf(date: string): DateParts {
  const start = startOfDay(date);
  if (!start) return { ...NO_DATE };
  return {
    day: String(start.getDate()),
    month: String(start.getMonth() + 1),
    year: String(start.getFullYear()),
  };
}

/** "YYYY-MM-DD" once all three parts are chosen (a day the calendar lacks included), else "". */
export function joinParts(parts: DateParts): string {
  const { day, month, year } = parts;
  if (!day || !month || !year) return '';
  return `${year.padStart(4, '0')}-${month.padStart(2, '0')}-${day.padStart(2, '0')}`;
}

/** The years to choose from: the earliest allowed day's year and the next few, and a stored later year. */
export function examYears(now: Date, chosen = ''): number[] {
  const first = Number(tomorrow(now).slice(0, 4));
  const years = Array.from({ length: YEARS_OFFERED }, (_, i) => first + i);
  const kept = Number(chosen);
  if (Number.isInteger(kept) && kept > years[years.length - 1]!) years.push(kept);
  return years;
}

function listed(words: string[]): string {
  return words.length > 1 ? `${words.slice(0, -1).join(', ')} and ${words.at(-1)}` : words[0]!;
}

/** Why the parts do not make a usable exam date yet, or null when they do. */
export function examDateProblem(parts: DateParts, now: Date): string | null {
  const missing = (['day', 'month', 'year'] as const).filter((k) => !parts[k]);
  if (missing.length === 3) return 'Choose your exam date.';
  if (missing.length > 0) return `Choose the ${listed([...missing])} of your exam.`;
  const date = joinParts(parts);
  if (!startOfDay(date)) {
    const month = Number(parts.month);
    const year = Number(parts.year);
    const length = new Date(year, month, 0).getDate();
    return `${MONTH_NAMES[month - 1] ?? 'That month'} ${year} has only ${length} days.`;
  }
  if (!isValidExamDate(date, now)) {
    return `Your exam date must be tomorrow or later: ${examDateText(tomorrow(now))} at the earliest.`;
  }
  return null;
}
