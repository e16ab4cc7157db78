import { describe, expect, it } from 'vitest';
import { SUBJECTS, subjectInk } from './subjects';

// WCAG relative luminance and contrast ratio of two #rrggbb colours.
function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}
const contrast = (a: string, b: string) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
};

describe('subjectInk', () => {
  it.each(SUBJECTS.map((s) => [s.id, s.bg]))(
    '%s text is readable (4.5:1) on its own background',
    (id, bg) => {
      expect(subjectInk(id)).toMatch(/^#[0-9a-f]{6}$/);
      expect(contrast(subjectInk(id), bg)).toBeGreaterThanOrEqual(4.5);
    },
  );
});
