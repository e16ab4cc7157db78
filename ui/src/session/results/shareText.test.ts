import { describe, expect, it } from 'vitest';
import { resultShareText, type ShareTextInput } from './shareText';

const LINK = 'https://kestrel.example/?ref=AB12';

const mock = (score400: number, targetScore: unknown): ShareTextInput => ({
  type: 'mock',
  score400,
  correct: 134,
  total: 180,
  accuracy: 74,
  subjects: ['english', 'mathematics', 'physics', 'chemistry'],
  targetScore,
  streak: 3,
  link: LINK,
});

const practice = (subjects: string[], streak: number): ShareTextInput => ({
  type: 'practice',
  score400: 65,
  correct: 13,
  total: 20,
  accuracy: 65,
  subjects,
  targetScore: 280,
  streak,
  link: LINK,
});

describe('result share text', () => {
  it.each([
    ['target reached', mock(298, 280), ' Target cleared! 😤'],
    ['target met exactly', mock(280, 280), ' Target cleared! 😤'],
    ['target missed', mock(279, 280), ''],
    ['no target score', mock(298, null), ''],
    ['a zero target', mock(298, 0), ''],
  ])('of a mock, %s', (_name, input, cleared) => {
    expect(resultShareText(input)).toBe(
      `I just scored ${input.score400}/400 in a full JAMB mock on Kestrel 🔥${cleared}\n` +
        `Think you can beat it? Practise free: ${LINK}`,
    );
  });

  it.each([
    [
      'one subject, 1-day streak',
      practice(['mathematics'], 1),
      'in Maths JAMB practice on Kestrel 💪\n',
    ],
    [
      'one subject, 2-day streak',
      practice(['mathematics'], 2),
      'in Maths JAMB practice on Kestrel 💪 · 2-day streak 🔥\n',
    ],
    ['several subjects', practice(['physics', 'biology'], 0), 'in JAMB practice on Kestrel 💪\n'],
    ['an unknown subject', practice(['latin'], 0), 'in latin JAMB practice on Kestrel 💪\n'],
  ])('of a practice, %s', (_name, input, middle) => {
    expect(resultShareText(input)).toBe(`13/20 (65%) ${middle}Practise with me for free: ${LINK}`);
  });
});
