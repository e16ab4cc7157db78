import { describe, expect, it } from 'vitest';
import { NoQuestionsError } from '@/bridge/errors';
import { entryError, parseTopicsQuery, practiceFilter } from './examEntry';

describe('exam entry rules', () => {
  it.each([
    [
      'subject=physics&topic=optics&year=2019&difficulty=hard&limit=10',
      {
        subject: 'physics',
        topic: 'optics',
        year: 2019,
        difficulty: 'hard',
        limit: 10,
      },
    ],
    ['year=twenty&limit=', {}],
    ['limit=0', { limit: 0 }],
    ['limit=1.5', {}],
    ['limit=100&limit=5', { limit: 100 }],
    ['topic=', { topic: '' }],
  ])('practice query %s is sent as %j', (query, filter) => {
    const parsed = Object.fromEntries(
      [...new URLSearchParams(query).keys()].map((k) => [k, new URLSearchParams(query).getAll(k)]),
    );
    expect(practiceFilter(parsed)).toEqual(filter);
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
