import { subjectInfo } from '@/bank/subjects';
import type { ScoreForecast, ScoreRange } from '@/bridge/forecastClient';

// The words of the score forecast card, kept apart from the card so every
// line is checked without drawing it.

/** "231 (214–248)". */
export function rangeText(range: ScoreRange): string {
  return `${range.point} (${range.low}–${range.high})`;
}

/** One line per subject that still needs answers, in the student's order. */
export function neededLines(forecast: ScoreForecast): string[] {
  return forecast.subjects
    .filter((s) => s.answersNeeded > 0)
    .map((s) => {
      const noun = s.answersNeeded === 1 ? 'question' : 'questions';
      return `Answer ${s.answersNeeded} more ${subjectInfo(s.subject).label} ${noun} to see your forecast`;
    });
}

/** What the range means, in words a student reads at a glance. */
export function intervalNote(forecast: ScoreForecast): string {
  return `An estimate from your practice answers, not a promise: a mock sat today lands in this range about ${forecast.interval / 10} times in 10.`;
}
