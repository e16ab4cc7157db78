import { describe, expect, it } from 'vitest';
import { composerChips, storyAge, storyChips } from './storyFormat';

const texts = (chips: { text: string }[]) => chips.map((c) => c.text);

describe('stat chips', () => {
  it.each([
    [
      'a prefill uses its own numbers and the streak',
      { score: 298, questions: 180, accuracy: 83 },
      { questions: 40, correct: 30 },
      3,
      ['298/400', '180 questions', '83%', '3-day streak'],
      { score: 298, questions: 180, accuracy: 83 },
    ],
    [
      "without one, today's practice",
      null,
      { questions: 40, correct: 31 },
      0,
      ['40 questions', '78%'],
      { questions: 40, accuracy: 78 },
    ],
    [
      'with no practice today, only the streak (never posted)',
      null,
      { questions: 0, correct: 0 },
      5,
      ['5-day streak'],
      null,
    ],
  ])('composer: %s', (_, prefill, today, streak, shown, posted) => {
    const got = composerChips(prefill, today, streak);
    expect(texts(got.chips)).toEqual(shown);
    expect(got.stats).toEqual(posted);
  });

  it('shows accuracy on a story only beside its questions', () => {
    expect(texts(storyChips({ accuracy: 90, streak: 2 }))).toEqual(['2-day streak']);
    expect(texts(storyChips({ questions: 10, accuracy: 90 }))).toEqual(['10 questions', '90%']);
  });
});

describe('story age', () => {
  const now = Date.parse('2026-12-16T12:00:00Z');
  it.each([
    [59_000, 'now'],
    [60_000, '1m'],
    [59 * 60_000 + 59_000, '59m'],
    [3_600_000, '1h'],
    [23 * 3_600_000 + 59 * 60_000, '23h'],
  ])('%i ms old reads %s', (age, text) => {
    expect(storyAge(now - age, now)).toBe(text);
  });
});
