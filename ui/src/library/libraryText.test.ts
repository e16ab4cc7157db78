import { describe, expect, it } from 'vitest';
import { initial, paragraphs } from './libraryText';

describe('note paragraphs', () => {
  it.each([
    ['One.\n\nTwo.', ['One.', 'Two.']],
    ['One.\nstill one.\n\nTwo.', ['One.\nstill one.', 'Two.']],
    ['One.\n  \nTwo.\n\n\n\nThree.', ['One.', 'Two.', 'Three.']],
    ['\n\nOnly.\n\n', ['Only.']],
    ['', []],
  ])('%j reads as %j', (body, expected) => {
    expect(paragraphs(body)).toEqual(expected);
  });
});

describe('avatar initial', () => {
  it.each([
    ['Olaudah Equiano', 'O'],
    ['  equiano', 'E'],
    ['Ọlá', 'Ọ'],
    ['😀 Smile', '😀'],
    ['', ''],
  ])('%j gives %j', (name, expected) => {
    expect(initial(name)).toBe(expected);
  });
});
