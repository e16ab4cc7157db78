import { describe, expect, it } from 'vitest';
import { NoQuestionsError } from '@/bridge/errors';
import { entryError, parseTopicsQuery, subjectOrder } from './examEntry';

describe('exam entry rules', () => {
  it.each([
    [
      ['physics', 'english', 'chemistry', 'biology'],
      ['english', 'physics', 'chemistry', 'biology'],
    ],
    [
      ['physics', 'chemistry'],
      ['english', 'physics', 'chemistry'],
    ],
    [[], ['english']],
    [undefined, ['english']],
    ['english', ['english']],
  ])('subjects %j are taken in the order %j', (subjects, order) => {
    expect(subjectOrder(subjects)).toEqual(order);
  });

  it.each([
    ['{"subject":"physics","topic":"optics"}', []], // an object, not a list
    ['[1, null, "x", {"subject":"physics"}, {"subject":"", "topic":"optics"}]', []],
    [
      '[{"subject":"physics","topic":"optics","extra":1}]',
      [{ subject: 'physics', topic: 'optics' }],
    ],
    ['[{"subject":"physics","topic":7}]', []],
    ['', []],
  ])('topics query %s gives %j', (text, pairs) => {
    expect(parseTopicsQuery(text)).toEqual(pairs);
  });

  it.each([
    [
      new NoQuestionsError('EMPTY', 'No questions match those filters yet.'),
      'EMPTY',
      'No questions match those filters yet.',
    ],
    [new Error('Database is not open'), 'ERROR', 'Database is not open'],
    [new Error(''), 'ERROR', 'Could not load questions. Please try again.'],
    ['a bare text', 'ERROR', 'Could not load questions. Please try again.'],
    [null, 'ERROR', 'Could not load questions. Please try again.'],
  ])('failure %s reads as %s: %s', (failure, code, message) => {
    expect(entryError(failure)).toEqual({ code, message });
  });
});
