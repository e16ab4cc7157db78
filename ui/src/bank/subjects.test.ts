import { describe, expect, it } from 'vitest';
import { contrast } from '@/shell/colour';
import { SUBJECTS, subjectInk } from './subjects';

describe('subjectInk', () => {
  it.each(SUBJECTS.map((s) => [s.id, s.bg]))(
    '%s text is readable (4.5:1) on its own background',
    (id, bg) => {
      expect(subjectInk(id)).toMatch(/^#[0-9a-f]{6}$/);
      expect(contrast(subjectInk(id), bg)).toBeGreaterThanOrEqual(4.5);
      expect(contrast(subjectInk(id), '#ffffff')).toBeGreaterThanOrEqual(4.5);
    },
  );
});
