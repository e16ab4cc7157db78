import { describe, expect, it } from 'vitest';
import {
  barWidth,
  battleKicker,
  battleSummary,
  cardDate,
  placeText,
  resultKicker,
  resultScore,
  scoreSize,
  wrapTitle,
} from './cardLayout';

// Every character 10 px wide: a line of 900 px holds 90 characters.
const tenEach = (text: string) => text.length * 10;

describe('wrapTitle', () => {
  const word = (n: number, ch = 'a') => ch.repeat(n);
  it.each([
    ['a short title stays on one line', 'Physics face-off', ['Physics face-off']],
    [
      'a line full to the last pixel keeps the word',
      `${word(45)} ${word(44)}`,
      [`${word(45)} ${word(44)}`],
    ],
    ['one pixel over moves the word down', `${word(45)} ${word(45)}`, [word(45), word(45)]],
    [
      'words past the second line are dropped',
      `${word(60, 'a')} ${word(60, 'b')} ${word(60, 'c')} d`,
      [word(60, 'a'), word(60, 'b')],
    ],
    [
      'a short word after the first that overflows the second line is dropped too',
      `${word(60, 'a')} ${word(60, 'b')} ${word(40, 'c')} d`,
      [word(60, 'a'), word(60, 'b')],
    ],
    ['runs of white space count as one break', '  Chem\t\n  sprint  ', ['Chem sprint']],
    ['a word wider than a line still gets a line', `${word(120)} x`, [word(120), 'x']],
    ['an empty title draws nothing', '   ', []],
  ])('%s', (_name, title, lines) => {
    expect(wrapTitle(title, tenEach)).toEqual(lines);
  });
});

describe('scoreSize', () => {
  // Widths that scale with the size, as real type does.
  const sized = (perPx: number) => (size: number) => size * perPx;
  it.each([
    ['a number that fits at 330 keeps it', 1, 330],
    // n·s + 14 + 0.29·s·k ≤ 900 with n = 2.4, suffix 1.2 per px: s ≤ 323.6 → 320
    ['a wider one steps down by 10', 2.4, 320],
    ['never below 160, however wide', 100, 160],
  ])('%s', (_name, perPx, size) => {
    expect(scoreSize(sized(perPx), sized(1.2))).toBe(size);
  });
});

describe('barWidth', () => {
  it.each([
    [13, 20, 585], // 65 %
    [20, 20, 900],
    [1, 3, 297], // 33 %
    [2, 3, 603], // 67 %, rounded up from 66.7
    [0, 20, 22], // never shorter than its rounded ends
    [0, 0, 22], // no questions: 0 %
  ])('%i of %i is %i px', (correct, total, width) => {
    expect(barWidth(correct, total)).toBe(width);
  });
});

describe('the texts on the cards', () => {
  it.each([
    ['mock', 'Physics', 'UTME MOCK RESULT'],
    ['practice', 'Algebra', 'ALGEBRA'],
    ['practice', null, 'PRACTICE'],
    ['weak-areas', '', 'PRACTICE'],
  ])('a %s labelled %s has the kicker %s', (type, label, kicker) => {
    expect(resultKicker(type, label)).toBe(kicker);
  });

  it.each([
    ['mock', { number: '298', suffix: '/400' }],
    ['practice', { number: '13', suffix: '/20' }],
  ])('the score of a %s', (type, score) => {
    expect(resultScore(type, 298, 13, 20)).toEqual(score);
  });

  it.each([
    ['duel', 'FACE-OFF'],
    ['squad', 'SQUAD BATTLE'],
    ['live', 'LIVE BATTLE'],
    ['tournament', 'BATTLE'],
  ])('mode %s is %s', (mode, kicker) => {
    expect(battleKicker(mode)).toBe(kicker);
  });

  it.each([
    [1, 'WINNER'],
    [2, '2nd place'],
    [11, '11th place'],
    [12, '12th place'],
    [22, '22nd place'],
    [23, '23rd place'],
  ])('rank %i reads %s', (rank, text) => {
    expect(placeText(rank)).toBe(text);
  });

  it('writes points with thousands separators', () => {
    expect(battleSummary(14, 9, 10, 12345)).toBe('of 14 · 9/10 correct · 12,345 pts');
  });

  it.each([
    [new Date(2025, 2, 5, 23, 59), '5 Mar 2025'],
    [new Date(2026, 8, 30), '30 Sep 2026'],
  ])('dates as day, short month and year', (date, text) => {
    expect(cardDate(date)).toBe(text);
  });
});
