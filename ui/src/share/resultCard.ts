import type { SubjectScore } from '@/bridge/examClient';
import type { PreparedPhoto } from '@/bridge/storiesClient';
import { SUBJECTS } from '@/bank/subjects';
import {
  barWidth,
  cardDate,
  CONTENT_WIDTH,
  pillTextOffset,
  pillWidth,
  resultKicker,
  resultScore,
  SCORE_GAP,
  scoreSize,
  suffixSize,
  BAR_HEIGHT,
} from './cardLayout';
import {
  body,
  BRIGHT_GREEN,
  cardCanvas,
  display,
  GREEN,
  MUTED,
  NAVY,
  paintBackground,
  paintBrand,
  paintDotGrid,
  paintFooter,
  paintIcon,
  roundRect,
  spacedText,
  text,
  toCardImage,
  WHITE,
  widthIn,
  type Ctx,
} from './cardCanvas';
import { FLAME } from './cardIcons';
import { siteHost } from './links';

// The result card: a finished session's score, accuracy, streak and the first
// four subjects' bars, as a portrait image a student posts as study proof.

export const RESULT_CARD_FAILED = 'Could not create your score card.';
export const RESULT_CARD_FILE = 'proof.png';

export interface ResultCardInput {
  type: string;
  score400: number;
  correct: number;
  total: number;
  /** Per cent correct, already rounded. */
  accuracy: number;
  bySubject: Record<string, SubjectScore>;
  /** The subjects in the order the session met them; defaults to the record's own order. */
  subjectOrder?: readonly string[];
  label?: string | null;
  streak?: number;
  date?: Date;
}

const PILL_Y = 880;
const PILL_HEIGHT = 80;
const SUBJECT_ROWS = 4;

function paintScore(g: Ctx, input: ResultCardInput): void {
  const { number, suffix } = resultScore(input.type, input.score400, input.correct, input.total);
  const size = scoreSize(
    (s) => widthIn(g, display(800, s), number),
    (s) => widthIn(g, display(800, s), suffix),
  );
  text(g, number, 84, 830, { font: display(800, size), colour: WHITE });
  const after = 84 + g.measureText(number).width + SCORE_GAP;
  text(g, suffix, after, 830, { font: display(800, suffixSize(size)), colour: MUTED });
}

function paintPill(
  g: Ctx,
  x: number,
  label: string,
  colours: { fill: string; ink: string },
  icon?: { outline: string; colour: string },
): number {
  const font = body(700, 38);
  const width = pillWidth(widthIn(g, font, label), Boolean(icon));
  roundRect(g, x, PILL_Y, width, PILL_HEIGHT, PILL_HEIGHT / 2, colours.fill);
  if (icon) paintIcon(g, icon.outline, x + 26, PILL_Y + 20, 40, icon.colour);
  text(g, label, x + pillTextOffset(Boolean(icon)), PILL_Y + PILL_HEIGHT / 2, {
    font,
    colour: colours.ink,
    baseline: 'middle',
  });
  return width;
}

function paintPills(g: Ctx, accuracy: number, streak: number): void {
  const first = paintPill(g, 90, `${accuracy}% correct`, { fill: GREEN, ink: '#062012' });
  if (streak <= 0) return;
  paintPill(
    g,
    90 + first + 18,
    `${streak}-day streak`,
    { fill: 'rgba(255,255,255,0.12)', ink: WHITE },
    { outline: FLAME, colour: '#FF9F43' },
  );
}

function paintSubjects(g: Ctx, input: ResultCardInput): void {
  const order = input.subjectOrder ?? Object.keys(input.bySubject);
  const shown = order.filter((id) => input.bySubject[id]).slice(0, SUBJECT_ROWS);
  if (shown.length === 0) return;
  text(g, 'By subject', 90, 1060, { font: display(700, 46), colour: WHITE });
  shown.forEach((id, i) => {
    const entry = input.bySubject[id]!;
    const subject = SUBJECTS.find((s) => s.id === id);
    const y = 1130 + i * 112;
    text(g, subject?.short ?? id, 90, y + 40, { font: body(700, 40), colour: WHITE });
    const value = input.type === 'mock' ? `${entry.score}/100` : `${entry.correct}/${entry.total}`;
    text(g, value, 990, y + 40, { font: body(500, 34), colour: MUTED, align: 'right' });
    roundRect(g, 90, y + 66, CONTENT_WIDTH, BAR_HEIGHT, 11, 'rgba(255,255,255,0.1)');
    const width = barWidth(entry.correct, entry.total);
    roundRect(g, 90, y + 66, width, BAR_HEIGHT, 11, subject?.color ?? GREEN);
  });
}

/** Draws the result card; fails with "Could not create your score card.". */
export async function drawResultCard(input: ResultCardInput): Promise<PreparedPhoto> {
  const { canvas, g } = await cardCanvas(RESULT_CARD_FAILED);
  paintBackground(g, NAVY, [
    { x: 180, y: 260, radius: 900, colour: 'rgba(0,200,83,0.22)' },
    { x: 960, y: 1700, radius: 900, colour: 'rgba(255,184,0,0.14)' },
  ]);
  paintDotGrid(g);
  paintBrand(g);
  spacedText(g, resultKicker(input.type, input.label), 90, 470, {
    font: body(700, 34),
    colour: BRIGHT_GREEN,
  });
  text(g, cardDate(input.date ?? new Date()), 90, 522, { font: body(500, 34), colour: MUTED });
  paintScore(g, input);
  paintPills(g, input.accuracy, input.streak ?? 0);
  paintSubjects(g, input);
  roundRect(g, 90, 1570, CONTENT_WIDTH, 2, 0, 'rgba(255,255,255,0.1)');
  paintFooter(g, 'Prepare smarter for JAMB', siteHost());
  return toCardImage(canvas, RESULT_CARD_FILE, RESULT_CARD_FAILED);
}
