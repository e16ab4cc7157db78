import { afterEach, describe, expect, it, vi } from 'vitest';
import { fields, leniently, listAt, numAt, setStrictDecoding, ShapeError } from './decode';

afterEach(() => {
  setStrictDecoding(false);
  vi.unstubAllEnvs();
});

const record = { n: 1, s: 'a', b: true, list: ['x'], obj: { k: 1 }, nul: null, wrong: 'text' };

describe('fields', () => {
  it.each([
    ['num', 'missing', 'r.missing: missing', 0],
    ['num', 'wrong', 'r.wrong: expected a number, got a string', 0],
    ['numOrNull', 'wrong', 'r.wrong: expected a number or null, got a string', null],
    ['str', 'n', 'r.n: expected a string, got a number', ''],
    ['strOrNull', 'missing', 'r.missing: missing', null],
    ['bool', 'nul', 'r.nul: expected a boolean, got null', false],
    ['strList', 'obj', 'r.obj: expected a list of strings, got an object', []],
    ['record', 'list', 'r.list: expected an object, got a list', {}],
  ] as const)(
    '%s(%s) fails as "%s" when strict, else reads as %o',
    (reader, key, fault, neutral) => {
      setStrictDecoding(true);
      expect(() => fields(record, 'r')[reader](key)).toThrow(new ShapeError(fault));
      setStrictDecoding(false);
      expect(fields(record, 'r')[reader](key)).toEqual(neutral);
    },
  );

  it('reads fields that are there, null included where allowed', () => {
    setStrictDecoding(true);
    const f = fields(record, 'r');
    expect([f.num('n'), f.str('s'), f.bool('b'), f.strList('list')]).toEqual([1, 'a', true, ['x']]);
    expect([f.numOrNull('nul'), f.strOrNull('nul'), f.recordOrNull('nul')]).toEqual([
      null,
      null,
      null,
    ]);
  });

  it('names the entry of a list whose field is missing', () => {
    setStrictDecoding(true);
    const read = (e: unknown, where: string) => fields(e, where).num('x');
    expect(() => listAt([{ x: 1 }, { y: 2 }], 'r.rows', read)).toThrow('r.rows[1].x: missing');
    expect(() => numAt('3', 'r.count')).toThrow('r.count: expected a number, got a string');
  });

  it('reads leniently inside leniently() and is strict again after it', () => {
    setStrictDecoding(true);
    expect(leniently(() => fields({}, 'r').num('n'))).toBe(0);
    expect(() => fields({}, 'r').num('n')).toThrow(ShapeError);
  });

  it('logs a fault once per field in the shipped program', () => {
    vi.stubEnv('DEV', false);
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    fields({}, 'shipped').num('once');
    fields({}, 'shipped').num('once');
    expect(log).toHaveBeenCalledTimes(1);
    expect(log).toHaveBeenCalledWith('[bridge] shipped.once: missing');
  });
});
