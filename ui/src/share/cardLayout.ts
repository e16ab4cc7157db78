import { ordinal, points } from '@/battles/format';
import { shortMonth } from '@/shell/monthNames';
import { roundedPercent } from '@/shell/percent';

// The arithmetic of the two share cards, kept apart from the canvas so every
// rule (how a title wraps, how big the score may be, how long a bar is) can be
// checked without drawing: text widths come in as a measuring function.

export const CARD_WIDTH = 1080;
export const CARD_HEIGHT = 1920;
/** Text and bars never run past this width from the left margin at 90. */
export const CONTENT_WIDTH = 900;
export const BAR_HEIGHT = 22;

/** Width of a text in pixels, in whatever type the caller has set. */
export type Measure = (text: string) => number;

/** "5 Mar 2025". Spelt out here: the engine's British short months say "Sept". */
export function cardDate(date: Date): string {
  return `${date.getDate()} ${shortMonth(date.getMonth())} ${date.getFullYear()}`;
}

/**
 * Words go on a line while it still fits; a word that does not fit starts the
 * next line. Whatever does not fit on the last line is dropped rather than
 * squeezed. A single word wider than a whole line still gets a line of its own.
 */
export function wrapTitle(
  title: string,
  measure: Measure,
  maxWidth = CONTENT_WIDTH,
  maxLines = 2,
): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of title.split(/\s+/).filter(Boolean)) {
    const tried = line ? `${line} ${word}` : word;
    if (!line || measure(tried) <= maxWidth) {
      line = tried;
      continue;
    }
    lines.push(line);
    if (lines.length === maxLines) return lines;
    line = word;
  }
  if (line) lines.push(line);
  return lines;
}

export const SCORE_START_SIZE = 330;
const SCORE_MIN_SIZE = 160;
/** Space between the score and its suffix. */
export const SCORE_GAP = 14;
const SUFFIX_SCALE = 0.29;

export function suffixSize(scoreSize: number): number {
  return Math.round(scoreSize * SUFFIX_SCALE);
}

/**
 * The biggest score size, in steps of 10 down from 330 and never below 160,
 * at which the number, the gap and its suffix fit within the content width.
 * `numberWidth` and `suffixWidth` measure at a given pixel size.
 */
export function scoreSize(
  numberWidth: (size: number) => number,
  suffixWidth: (size: number) => number,
): number {
  let size = SCORE_START_SIZE;
  while (
    size > SCORE_MIN_SIZE &&
    numberWidth(size) + SCORE_GAP + suffixWidth(suffixSize(size)) > CONTENT_WIDTH
  ) {
    size -= 10;
  }
  return size;
}

/** A subject's share of correct answers as a whole percentage; 0 without questions. */
export function percentCorrect(correct: number, total: number): number {
  return roundedPercent(correct, total);
}

/** A subject bar's length: its share of the track, never shorter than its own rounded ends. */
export function barWidth(correct: number, total: number): number {
  return Math.max(BAR_HEIGHT, (CONTENT_WIDTH * percentCorrect(correct, total)) / 100);
}

const PILL_PADDING = 64;
const PILL_ICON_EXTRA = 48;

/** A pill's width: its text with padding, and room for an icon when it has one. */
export function pillWidth(textWidth: number, withIcon: boolean): number {
  return textWidth + PILL_PADDING + (withIcon ? PILL_ICON_EXTRA : 0);
}

/** Where a pill's text starts, from the pill's left edge. */
export function pillTextOffset(withIcon: boolean): number {
  return 32 + (withIcon ? PILL_ICON_EXTRA : 0);
}

/** The result card's kicker: the mock's own line, else the session's label. */
export function resultKicker(type: string, label: string | null | undefined): string {
  if (type === 'mock') return 'UTME MOCK RESULT';
  return label ? label.toUpperCase() : 'PRACTICE';
}

/** The score and its suffix: out of 400 for a mock, else correct out of total. */
export function resultScore(
  type: string,
  score400: number,
  correct: number,
  total: number,
): { number: string; suffix: string } {
  return type === 'mock'
    ? { number: String(score400), suffix: '/400' }
    : { number: String(correct), suffix: `/${total}` };
}

export function battleKicker(mode: string): string {
  switch (mode) {
    case 'duel':
      return 'FACE-OFF';
    case 'squad':
      return 'SQUAD BATTLE';
    case 'live':
      return 'LIVE BATTLE';
    default:
      return 'BATTLE';
  }
}

/** The big line under the medal. */
export function placeText(rank: number): string {
  return rank === 1 ? 'WINNER' : `${ordinal(rank)} place`;
}

export function battleSummary(players: number, correct: number, total: number, pts: number) {
  return `of ${players} · ${correct}/${total} correct · ${points(pts)} pts`;
}

export interface MedalColours {
  light: string;
  dark: string;
  ink: string;
}

const MEDALS: Record<number, MedalColours> = {
  1: { light: '#FFE27A', dark: '#F5B301', ink: '#6B4500' },
  2: { light: '#F1F4F8', dark: '#B9C2CE', ink: '#3B4654' },
  3: { light: '#F2B98A', dark: '#C8763C', ink: '#5A2C0B' },
};
const PLAIN_MEDAL: MedalColours = { light: '#E9EDF2', dark: '#AEB7C4', ink: '#3B4654' };

/** Gold, silver and bronze for the first three places; a plain medal for the rest. */
export function medalColours(rank: number): MedalColours {
  return MEDALS[rank] ?? PLAIN_MEDAL;
}

type Point = readonly [number, number];

/** The two ribbons behind a medal centred at (x, y) of radius r: blue on the left, green on the right. */
export function ribbons(x: number, y: number, r: number): { colour: string; corners: Point[] }[] {
  const top = y - r - 75;
  const foot = y - 0.4 * r;
  return [
    {
      colour: '#2F6FD6',
      corners: [
        [x - 110, top],
        [x - 30, top],
        [x + 20, foot],
        [x - 60, foot],
      ],
    },
    {
      colour: '#00C853',
      corners: [
        [x + 30, top],
        [x + 110, top],
        [x + 60, foot],
        [x - 20, foot],
      ],
    },
  ];
}
