import type { StoryStats } from '@/bridge/storiesClient';
import { roundedPercent } from '@/shell/percent';

// Texts and colours of Study Proof shown on several of its screens.

export interface ReactionLook {
  label: string;
  colour: string;
}

const REACTIONS: Record<string, ReactionLook> = {
  '🔥': { label: 'Fire', colour: '#FF9F43' },
  '💪': { label: 'Strong', colour: '#22D46B' },
  '📚': { label: 'Study', colour: '#8FB0FF' },
  '❤️': { label: 'Love', colour: '#FF5C7A' },
  '👏': { label: 'Clap', colour: '#FFC107' },
  '⭐': { label: 'Star', colour: '#FFC107' },
};

/** How an emoji is labelled and coloured; unknown ones read "React". */
export function reactionLook(emoji: string): ReactionLook {
  return REACTIONS[emoji] ?? { label: 'React', colour: '#FFC107' };
}

export const REPORT_REASONS: ReadonlyArray<{ id: string; label: string }> = [
  { id: 'nudity', label: 'Nudity or sexual content' },
  { id: 'bullying', label: 'Bullying or harassment' },
  { id: 'violence', label: 'Violence' },
  { id: 'self_harm', label: 'Self-harm' },
  { id: 'spam', label: 'Spam or advert' },
  { id: 'not_study', label: 'Not about studying' },
  { id: 'other', label: 'Something else' },
];

export type ChipKind = 'score' | 'questions' | 'accuracy' | 'streak';

export interface StatChip {
  kind: ChipKind;
  colour: string;
  text: string;
}

const CHIP_COLOURS: Record<ChipKind, string> = {
  score: '#FFC107',
  questions: '#8FB0FF',
  accuracy: '#FF6B6B',
  streak: '#FF9F43',
};

function chip(kind: ChipKind, text: string): StatChip {
  return { kind, colour: CHIP_COLOURS[kind], text };
}

/** A story's chips; accuracy only beside a number of questions. */
export function storyChips(stats: StoryStats): StatChip[] {
  const out: StatChip[] = [];
  if (stats.score != null) out.push(chip('score', `${stats.score}/400`));
  if (stats.questions != null) {
    out.push(chip('questions', `${stats.questions} questions`));
    if (stats.accuracy != null) out.push(chip('accuracy', `${stats.accuracy}%`));
  }
  if (stats.streak != null) out.push(chip('streak', `${stats.streak}-day streak`));
  return out;
}

/**
 * The composer's chips: from a prefill's stats when given, else today's
 * practice, each with the current streak. `stats` is what a post carries:
 * the prefill's own, else today's questions and accuracy (never the streak).
 */
export function composerChips(
  prefill: StoryStats | null,
  today: { questions: number; correct: number },
  streak: number,
): { chips: StatChip[]; stats: StoryStats | null } {
  let stats: StoryStats | null = null;
  if (prefill) {
    stats = { ...prefill };
  } else if (today.questions > 0) {
    stats = {
      questions: today.questions,
      accuracy: roundedPercent(today.correct, today.questions),
    };
  }
  const chips: StatChip[] = [];
  if (stats?.score != null) chips.push(chip('score', `${stats.score}/400`));
  if (stats?.questions != null) chips.push(chip('questions', `${stats.questions} questions`));
  if (stats?.accuracy != null) chips.push(chip('accuracy', `${stats.accuracy}%`));
  if (streak > 0) chips.push(chip('streak', `${streak}-day streak`));
  return { chips, stats };
}

/** "now", whole minutes ("5m") under an hour, else whole hours ("3h"). */
export function storyAge(createdAt: number | null, now: number): string {
  if (createdAt === null) return 'now';
  const seconds = Math.max(0, (now - createdAt) / 1000);
  if (seconds < 60) return 'now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m`;
  return `${Math.floor(seconds / 3600)}h`;
}

/** The first letters of up to two words, upper case. */
export function initialsOf(name: string, fallback = 'You'): string {
  const words = (name.trim() || fallback).split(/\s+/).filter(Boolean);
  return words
    .slice(0, 2)
    .map((w) => w[0] ?? '')
    .join('')
    .toUpperCase();
}
