import { describe, expect, it } from 'vitest';
import { contrast, inkOn } from './colour';

describe('inkOn', () => {
  // The avatar palettes, the subject colours and the share buttons' greens.
  it.each(['#00A846', '#FFB800', '#FF5722', '#7B1FA2', '#2196F3', '#25D366', '#E65100', '#00C853'])(
    'text on %s reaches 4.5:1',
    (bg) => {
      expect(contrast(inkOn(bg), bg)).toBeGreaterThanOrEqual(4.5);
    },
  );
});
