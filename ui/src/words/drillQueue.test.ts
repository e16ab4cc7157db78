import { describe, expect, it } from 'vitest';
import type { WordQuestion } from '@/bridge/wordsClient';
import { advance, isLast, pick, progressPercent, score, startQueue } from './drillQueue';

function question(key: string, wordId: string, answer = 0): WordQuestion {
  return {
    kind: 'meaning',
    wordId,
    label: null,
    instruction: '',
    sentence: null,
    gap: null,
    prompt: 'p',
    word: wordId,
    options: ['a', 'b', 'c', 'd'],
    answer,
    trap: null,
    explain: '',
    key,
  };
}

describe('drill queue', () => {
  it('brings a wrong question back once, marked as a repeat, and counts only its first try', () => {
    const questions = [question('q1', 'w1', 2), question('q2', 'w2', 0)];
    const state = startQueue(questions);
    // Reshuffle by reversing: the answer must follow its option.
    const reverse = () => 0;
    expect(pick(state, 0)).toBe(true);
    expect(pick(state, 2)).toBe(false); // already picked
    expect(state.right).toBe(false);
    expect(advance(state, reverse)).toBe(false);
    expect(state.queue.map((q) => [q.key, q.repeat])).toEqual([
      ['q2', false],
      ['q1', true],
    ]);
    const repeat = state.queue[1]!;
    expect(repeat.options[repeat.answer]).toBe('c');
    expect(progressPercent(state)).toBe(33);

    pick(state, 0);
    advance(state, reverse);
    expect(isLast(state)).toBe(true);
    // Wrong again: no third time.
    pick(state, (state.queue[0]!.answer + 1) % 4);
    expect(advance(state, reverse)).toBe(true);
    expect(state.answered).toBe(3);

    const result = score(questions, state, ['w1', 'w2', 'w3']);
    expect(result).toEqual({ correct: 1, total: 2, results: { w1: false, w2: true, w3: true } });
  });

  it('keeps a word false when a later question of it is wrong', () => {
    const questions = [question('q1', 'w1'), question('q2', 'w1')];
    const state = startQueue(questions);
    pick(state, 0);
    advance(state);
    pick(state, 1);
    advance(state);
    pick(state, state.queue[0]!.answer);
    advance(state);
    expect(score(questions, state, ['w1'])).toEqual({
      correct: 1,
      total: 2,
      results: { w1: false },
    });
  });
});
