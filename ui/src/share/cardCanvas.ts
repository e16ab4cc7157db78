import type { PreparedPhoto } from '@/bridge/storiesClient';
import { PRODUCT_NAME } from '@/shell/config';
import { CARD_HEIGHT, CARD_WIDTH } from './cardLayout';

// The canvas side of the share cards: a 1080×1920 canvas with the fonts loaded,
// the pieces both cards share (glows, dot grid, brand mark, spaced labels,
// rounded boxes, icons) and the PNG encoding that turns it into a photo the
// composer can post.

/** A card that could not be made; the message is the one the student may see. */
export class CardError extends Error {
  override name = 'CardError';
}

export type Ctx = CanvasRenderingContext2D;

export const GREEN = '#00C853';
export const NAVY = '#0A0F2C';
export const WHITE = '#FFFFFF';
export const MUTED = '#9AA3C7';
export const BRIGHT_GREEN = '#22D46B';

/** Display type: Syne with the interface's figures (a zero no one reads as "o"), else a heavy system face. */
export const display = (weight: number, size: number) =>
  `${weight} ${size}px "Kestrel Figures", Syne, "Arial Black", sans-serif`;
/** Body type: DM Sans, else the system face. */
export const body = (weight: number, size: number) =>
  `${weight} ${size}px "DM Sans", system-ui, sans-serif`;

const FONTS = [display(800, 60), display(700, 60), body(500, 34), body(700, 34)];

// A canvas draws with whatever face is ready at that moment, so a card drawn
// before the web fonts arrive would be set in the fallback for good.
async function fontsReady(): Promise<void> {
  if (!('fonts' in document)) return;
  await Promise.all(
    FONTS.map((font) =>
      document.fonts.load(font, `${PRODUCT_NAME} 0123456789`).catch(() => {
        // a missing face leaves the fallback, which still makes a card
      }),
    ),
  );
}

/** A fresh card canvas with its fonts ready, or a CardError with `failure`. */
export async function cardCanvas(failure: string): Promise<{ canvas: HTMLCanvasElement; g: Ctx }> {
  await fontsReady();
  const canvas = document.createElement('canvas');
  canvas.width = CARD_WIDTH;
  canvas.height = CARD_HEIGHT;
  const g = canvas.getContext('2d');
  if (!g) throw new CardError(failure);
  return { canvas, g };
}

/** The canvas as a PNG photo for the composer, or a CardError with `failure`. */
export async function toCardImage(
  canvas: HTMLCanvasElement,
  filename: string,
  failure: string,
): Promise<PreparedPhoto> {
  const blob = await new Promise<Blob | null>((resolve) => {
    try {
      canvas.toBlob(resolve, 'image/png');
    } catch {
      // a canvas the engine refuses to read out (too large, out of memory)
      resolve(null);
    }
  });
  if (!blob || blob.size === 0) throw new CardError(failure);
  return {
    blob,
    filename,
    width: canvas.width,
    height: canvas.height,
    preview: URL.createObjectURL(blob),
    generated: true,
  };
}

export interface Glow {
  x: number;
  y: number;
  radius: number;
  colour: string;
}

/** The background colour with two soft glows fading out from their centres. */
export function paintBackground(g: Ctx, colour: string, glows: readonly Glow[]): void {
  g.fillStyle = colour;
  g.fillRect(0, 0, CARD_WIDTH, CARD_HEIGHT);
  for (const glow of glows) {
    const gradient = g.createRadialGradient(glow.x, glow.y, 0, glow.x, glow.y, glow.radius);
    gradient.addColorStop(0, glow.colour);
    gradient.addColorStop(1, 'rgba(0,0,0,0)');
    g.fillStyle = gradient;
    g.fillRect(0, 0, CARD_WIDTH, CARD_HEIGHT);
  }
}

const DOT_STEP = 60;
const DOT_FIRST = 30;

export function paintDotGrid(g: Ctx): void {
  g.fillStyle = 'rgba(255,255,255,0.06)';
  g.beginPath();
  for (let y = DOT_FIRST; y < CARD_HEIGHT; y += DOT_STEP) {
    for (let x = DOT_FIRST; x < CARD_WIDTH; x += DOT_STEP) {
      g.moveTo(x + 2.4, y);
      g.arc(x, y, 2.4, 0, Math.PI * 2);
    }
  }
  g.fill();
}

export function roundRect(
  g: Ctx,
  x: number,
  y: number,
  w: number,
  h: number,
  r: number,
  fill: string,
): void {
  const radius = Math.min(r, w / 2, h / 2);
  g.fillStyle = fill;
  g.beginPath();
  g.moveTo(x + radius, y);
  g.arcTo(x + w, y, x + w, y + h, radius);
  g.arcTo(x + w, y + h, x, y + h, radius);
  g.arcTo(x, y + h, x, y, radius);
  g.arcTo(x, y, x + w, y, radius);
  g.closePath();
  g.fill();
}

export interface TextStyle {
  font: string;
  colour: string;
  align?: CanvasTextAlign;
  baseline?: CanvasTextBaseline;
}

export function text(g: Ctx, value: string, x: number, y: number, style: TextStyle): void {
  g.font = style.font;
  g.fillStyle = style.colour;
  g.textAlign = style.align ?? 'left';
  g.textBaseline = style.baseline ?? 'alphabetic';
  g.fillText(value, x, y);
}

/** Width of `value` in `font`. */
export function widthIn(g: Ctx, font: string, value: string): number {
  g.font = font;
  return g.measureText(value).width;
}

const LETTER_SPACING = 6;

/** A label set one character at a time, each followed by a little extra space. */
export function spacedText(g: Ctx, value: string, x: number, y: number, style: TextStyle): void {
  text(g, '', x, y, style);
  let at = x;
  for (const ch of value) {
    g.fillText(ch, at, y);
    at += g.measureText(ch).width + LETTER_SPACING;
  }
}

/** The rounded square with the name's first letters, and the name beside it. */
export function paintBrand(g: Ctx): void {
  roundRect(g, 90, 242, 96, 96, 26, GREEN);
  const head = PRODUCT_NAME.slice(0, 2);
  g.font = display(800, 30);
  g.fillStyle = NAVY;
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  g.fillText(head, 138, 292, 74);

  const nameFont = display(800, 56);
  text(g, head, 212, 292, { font: nameFont, colour: WHITE, baseline: 'middle' });
  const rest = 212 + g.measureText(head).width;
  text(g, PRODUCT_NAME.slice(2), rest, 292, { font: nameFont, colour: GREEN, baseline: 'middle' });
}

/** Fills a 256-unit outline scaled to `size` pixels with its top-left corner at (x, y). */
export function paintIcon(
  g: Ctx,
  outline: string,
  x: number,
  y: number,
  size: number,
  colour: string,
): void {
  g.save();
  g.translate(x, y);
  g.scale(size / 256, size / 256);
  g.fillStyle = colour;
  g.fill(new Path2D(outline));
  g.restore();
}

/** The host name of the public site, printed at the foot of both cards. */
export function paintFooter(g: Ctx, line: string, site: string): void {
  text(g, line, 90, 1640, { font: display(700, 44), colour: WHITE });
  text(g, site, 90, 1694, { font: body(700, 38), colour: BRIGHT_GREEN });
}
