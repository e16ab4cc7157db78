// Text colours that stay readable (WCAG AA, 4.5:1) on the app's bright colours:
// subject colours, avatar palettes and brand colours are kept as they are for
// fills, and text drawn on or in them takes one of these instead.

const INK = '#14201a';
const WHITE = '#ffffff';

function channels(hex: string): [number, number, number] {
  const h = hex.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as [number, number, number];
}

/** WCAG relative luminance of a #rrggbb colour. */
export function luminance(hex: string): number {
  const [r, g, b] = channels(hex).map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  }) as [number, number, number];
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The WCAG contrast ratio of two #rrggbb colours. */
export function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

/** The colour darkened (55 % of each channel) for text on white or on its own light tint. */
export function darkInk(hex: string): string {
  return `#${channels(hex)
    .map((v) =>
      Math.round(v * 0.55)
        .toString(16)
        .padStart(2, '0'),
    )
    .join('')}`;
}

/**
 * White where it reads (4.5:1) on a `background` fill, else the app's ink, else
 * black for the mid-tones neither reaches (a deep orange).
 */
export function inkOn(background: string): string {
  return [WHITE, INK].find((ink) => contrast(ink, background) >= 4.5) ?? '#000000';
}
