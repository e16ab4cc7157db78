import { describe, expect, it } from 'vitest';
import { meanPercent, roundedPercent } from './percent';

describe('roundedPercent', () => {
  it.each([
    [23, 40, 58], // 57.5: floating point lands on 57.4999…
    [57, 200, 29],
    [29, 200, 15],
    [1, 3, 33],
    [2, 3, 67],
    [1, 8, 13],
    [0, 20, 0],
    [20, 20, 100],
    [5, 0, 0],
    [5, -1, 0],
  ])('%i of %i is %i %%', (part, whole, pct) => {
    expect(roundedPercent(part, whole)).toBe(pct);
  });
});

describe('meanPercent', () => {
  it.each([
    [[{ part: 23, whole: 40 }], 58],
    // 57.5 and 57.5: the mean stays on the half and rounds up
    [
      [
        { part: 23, whole: 40 },
        { part: 46, whole: 80 },
      ],
      58,
    ],
    // 50 % and 66.67 %: 58.33 %
    [
      [
        { part: 1, whole: 2 },
        { part: 2, whole: 3 },
      ],
      58,
    ],
    [
      [
        { part: 3, whole: 7 },
        { part: 0, whole: 0 },
      ],
      43,
    ],
    [[], 0],
  ])('%j averages to %i %%', (shares, pct) => {
    expect(meanPercent(shares)).toBe(pct);
  });
});
