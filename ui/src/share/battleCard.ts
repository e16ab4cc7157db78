import type { PreparedPhoto } from '@/bridge/storiesClient';
import { points } from '@/battles/format';
import {
  battleKicker,
  battleSummary,
  CONTENT_WIDTH,
  medalColours,
  placeText,
  ribbons,
  wrapTitle,
} from './cardLayout';
import {
  body,
  BRIGHT_GREEN,
  cardCanvas,
  display,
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
  type Ctx,
} from './cardCanvas';
import { CROWN } from './cardIcons';
import { siteHost } from './links';

// The battle card: a friend battle's final standing (the medal, the place, the
// score line and the top four) as a portrait image for study proof.

export const BATTLE_CARD_FAILED = 'Could not create your card.';
export const BATTLE_CARD_FILE = 'battle.png';

export interface BattleCardRow {
  name: string;
  points: number;
  is_me: boolean;
}

export interface BattleCardInput {
  title: string;
  mode: string;
  /** 1 for the winner. */
  rank: number;
  players: number;
  points: number;
  correct: number;
  total: number;
  top?: readonly BattleCardRow[];
  /** Not printed; kept so both cards take the same input shape. */
  date?: Date;
}

const MEDAL_X = 540;
const MEDAL_Y = 830;
const MEDAL_R = 115;
const TOP_ROWS = 4;

function paintTitle(g: Ctx, title: string): void {
  const font = display(800, 60);
  g.font = font;
  const lines = wrapTitle(title, (t) => g.measureText(t).width);
  lines.forEach((line, i) => text(g, line, 90, 550 + i * 70, { font, colour: WHITE }));
}

function paintMedal(g: Ctx, rank: number): void {
  const [x, y, r] = [MEDAL_X, MEDAL_Y, MEDAL_R];
  const colours = medalColours(rank);
  for (const ribbon of ribbons(x, y, r)) {
    g.fillStyle = ribbon.colour;
    g.beginPath();
    ribbon.corners.forEach(([cx, cy], i) => (i === 0 ? g.moveTo(cx, cy) : g.lineTo(cx, cy)));
    g.closePath();
    g.fill();
  }
  const face = g.createLinearGradient(x - r, y - r, x + r, y + r);
  face.addColorStop(0, colours.light);
  face.addColorStop(1, colours.dark);
  g.fillStyle = face;
  g.beginPath();
  g.arc(x, y, r, 0, Math.PI * 2);
  g.fill();

  g.strokeStyle = 'rgba(255,255,255,0.45)';
  g.lineWidth = 6;
  g.beginPath();
  g.arc(x, y, 0.78 * r, 0, Math.PI * 2);
  g.stroke();

  if (rank === 1) {
    paintIcon(g, CROWN, x - 0.55 * r, y - 0.58 * r, 1.1 * r, colours.ink);
  } else {
    text(g, String(rank), x, y + 0.06 * r, {
      font: display(800, Math.round(1.05 * r)),
      colour: colours.ink,
      align: 'center',
      baseline: 'middle',
    });
  }
}

function paintTop(g: Ctx, top: readonly BattleCardRow[]): void {
  top.slice(0, TOP_ROWS).forEach((row, i) => {
    const y = 1230 + i * 92;
    const fill = row.is_me ? 'rgba(0,200,83,0.22)' : 'rgba(255,255,255,0.07)';
    roundRect(g, 90, y, CONTENT_WIDTH, 76, 22, fill);
    text(g, String(i + 1), 120, y + 50, { font: display(800, 34), colour: MUTED });
    text(g, row.is_me ? 'You' : row.name, 180, y + 50, { font: body(700, 34), colour: WHITE });
    text(g, points(row.points), 960, y + 50, {
      font: display(700, 32),
      colour: WHITE,
      align: 'right',
    });
  });
}

/** Draws the battle card; fails with "Could not create your card.". */
export async function drawBattleCard(input: BattleCardInput): Promise<PreparedPhoto> {
  const { canvas, g } = await cardCanvas(BATTLE_CARD_FAILED);
  const won = input.rank === 1;
  paintBackground(g, won ? '#1F1500' : NAVY, [
    { x: 540, y: 640, radius: 900, colour: won ? 'rgba(255,184,0,0.35)' : 'rgba(0,200,83,0.22)' },
    { x: 960, y: 1700, radius: 800, colour: 'rgba(47,111,214,0.18)' },
  ]);
  paintDotGrid(g);
  paintBrand(g);
  spacedText(g, battleKicker(input.mode), 90, 470, {
    font: body(700, 34),
    colour: won ? '#FFD466' : BRIGHT_GREEN,
  });
  paintTitle(g, input.title);
  paintMedal(g, input.rank);
  text(g, placeText(input.rank), 540, 1060, {
    font: display(800, 96),
    colour: WHITE,
    align: 'center',
  });
  text(g, battleSummary(input.players, input.correct, input.total, input.points), 540, 1120, {
    font: body(500, 38),
    colour: '#C9CEE6',
    align: 'center',
  });
  paintTop(g, input.top ?? []);
  paintFooter(g, 'Think you can beat me?', siteHost());
  return toCardImage(canvas, BATTLE_CARD_FILE, BATTLE_CARD_FAILED);
}
