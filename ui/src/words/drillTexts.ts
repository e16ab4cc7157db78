import type { QuestionKind, WordQuestion } from '@/bridge/wordsClient';
import { roundedPercent } from '@/shell/percent';

// The drill screen's texts that depend on the figures.

export const KIND_LABELS: Record<QuestionKind, string> = {
  synonym: 'Nearest in meaning',
  antonym: 'Opposite in meaning',
  gap: 'Fill the gap',
  meaning: 'Which word?',
};

export const PRAISE = ['Correct!', 'Spot on!', 'Nice one!', 'Exactly.', 'You got it!'];

/** First letter upper case (the meanings are written without a capital). */
export function capitalize(text: string): string {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}

/** The card's level: Easy, Medium or Hard (Medium when unknown). */
export function levelName(level: string | null): 'Easy' | 'Medium' | 'Hard' {
  if (level === 'easy') return 'Easy';
  if (level === 'hard') return 'Hard';
  return 'Medium';
}

/** The warning when the picked option was the question's trap, else null. */
export function trapWarning(q: WordQuestion, picked: number): string | null {
  if (!q.trap || q.options[picked] !== q.trap || picked === q.answer) return null;
  const antonym = q.kind === 'antonym';
  return (
    `Careful — “${q.trap}” is ${antonym ? 'a synonym' : 'an opposite'}, not ` +
    `${antonym ? 'an opposite' : 'a synonym'}. JAMB loves this trap.`
  );
}

export function percentOf(correct: number, total: number): number {
  return roundedPercent(correct, total);
}

export function doneTitle(pct: number): string {
  if (pct >= 100) return 'Flawless!';
  if (pct >= 80) return 'Excellent work!';
  if (pct >= 60) return 'Good drill!';
  return 'Well done for finishing';
}

export function doneLine(review: boolean, missed: number): string {
  const s = missed > 1 ? 's' : '';
  if (review) {
    return missed === 0
      ? "Every word held up. They'll come back less often now."
      : `${missed} word${s} will come back tomorrow. The rest are getting stronger.`;
  }
  return missed === 0
    ? "All five words are in your bank. You'll see them again in a couple of days to lock them in."
    : `${missed} word${s} will come back tomorrow for another go. That's how they stick.`;
}

/** "back tomorrow" or "back in 4 days". */
export function backText(days: number): string {
  return days <= 1 ? 'back tomorrow' : `back in ${days} days`;
}

/** Minutes the drill card promises: 2 (cards read) or 4, plus a third of the due words (at most 5). */
export function cardMinutes(learned: boolean, dueCount: number): number {
  return (learned ? 2 : 4) + Math.ceil(Math.min(dueCount, 5) / 3);
}

/** Minutes the ready screen promises: a quarter minute a question, at least 2. */
export function quizMinutes(questions: number): number {
  return Math.max(2, Math.round(questions * 0.25));
}
