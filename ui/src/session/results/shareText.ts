import { subjectInfo } from '@/bank/subjects';
import { hasTargetScore } from './derive';

export interface ShareTextInput {
  type: string;
  score400: number;
  correct: number;
  total: number;
  accuracy: number;
  /** The session's subjects in score order. */
  subjects: string[];
  targetScore: unknown;
  streak: number;
  /** The student's brag link. */
  link: string;
}

/** The two-line message that goes with a shared result. */
export function resultShareText(input: ShareTextInput): string {
  if (input.type === 'mock') {
    const cleared =
      hasTargetScore(input.targetScore) && input.score400 >= input.targetScore
        ? ' Target cleared! 😤'
        : '';
    return (
      `I just scored ${input.score400}/400 in a full JAMB mock on Kestrel 🔥${cleared}\n` +
      `Think you can beat it? Practise free: ${input.link}`
    );
  }
  const only = input.subjects.length === 1 ? input.subjects[0] : undefined;
  const subject = only ? `${subjectInfo(only).short} ` : '';
  const streak = input.streak > 1 ? ` · ${input.streak}-day streak 🔥` : '';
  return (
    `${input.correct}/${input.total} (${input.accuracy}%) in ${subject}JAMB practice on Kestrel 💪${streak}\n` +
    `Practise with me for free: ${input.link}`
  );
}
