// Readers for what arrives over the bridge. The free readers below give the
// neutral value of their kind and are for fields that may be absent. Fields a
// record always carries are read through `fields`, which reports a missing or
// mistyped one: in development builds (and in the contract test against the
// real core) as a thrown ShapeError, so a renamed key fails loudly instead of
// reading as 0; in the shipped program as one console line per field, with the
// neutral value, so a student's screen still opens.

export type JsonRecord = Record<string, unknown>;

/** A JSON object: not null, not an array. */
export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The object itself, or an empty one. */
export function record(value: unknown): JsonRecord {
  return isRecord(value) ? value : {};
}

/** A finite number, else 0. */
export function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** A finite number, else null. */
export function numOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** A text, else the empty text. */
export function str(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** A text, else null. */
export function strOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

/** True only for `true`: an unknown flag reads as off. */
export function bool(value: unknown): boolean {
  return value === true;
}

/** The texts of a list, in order; anything else gives none. */
export function strList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

/** The entries of a list that `read` accepts, in order; anything else gives none. */
export function list<T>(value: unknown, read: (entry: unknown) => T | null): T[] {
  if (!Array.isArray(value)) return [];
  const out: T[] = [];
  for (const entry of value) {
    const item = read(entry);
    if (item !== null) out.push(item);
  }
  return out;
}

/** A record from the core without a field the page relies on, or with one of another kind. */
export class ShapeError extends Error {
  override readonly name = 'ShapeError';
}

let strict = import.meta.env.DEV && import.meta.env.MODE !== 'test';
const reported = new Set<string>();

/** Turns shape faults into thrown errors (on) or logged fallbacks (off). */
export function setStrictDecoding(on: boolean): void {
  strict = on;
}

export function isStrictDecoding(): boolean {
  return strict;
}

/** Runs `read` with faults logged, not thrown: for a mirror that holds no snapshot yet. */
export function leniently<T>(read: () => T): T {
  const before = strict;
  strict = false;
  try {
    return read();
  } finally {
    strict = before;
  }
}

/** Reports that the record at `where` breaks the shape the page reads. */
export function shapeFault(where: string, problem: string): void {
  if (strict) throw new ShapeError(`${where}: ${problem}`);
  if (import.meta.env.DEV || reported.has(where)) return;
  reported.add(where);
  console.error(`[bridge] ${where}: ${problem}`);
}

function kindOf(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'a list';
  return typeof value === 'object' ? 'an object' : `a ${typeof value}`;
}

/** Reads the fields a record always carries; each reader reports a fault and gives the neutral value. */
export interface Fields {
  readonly where: string;
  readonly value: JsonRecord;
  num(key: string): number;
  /** Present, and a number or null. */
  numOrNull(key: string): number | null;
  str(key: string): string;
  strOrNull(key: string): string | null;
  bool(key: string): boolean;
  strList(key: string): string[];
  record(key: string): JsonRecord;
  recordOrNull(key: string): JsonRecord | null;
  /** A list whose entries `read` turns into values; `where` names the entry for its own faults. */
  list<T>(key: string, read: (entry: unknown, where: string) => T | null): T[];
  /** Present, whatever its kind. */
  raw(key: string): unknown;
}

export function fields(input: unknown, where: string): Fields {
  if (!isRecord(input)) shapeFault(where, `expected an object, got ${kindOf(input)}`);
  const value = record(input);
  const at = (key: string) => `${where}.${key}`;
  function take<T>(key: string, kind: string, ok: (v: unknown) => boolean, fallback: T): T {
    if (!(key in value)) {
      shapeFault(at(key), 'missing');
      return fallback;
    }
    const v = value[key];
    if (!ok(v)) {
      shapeFault(at(key), `expected ${kind}, got ${kindOf(v)}`);
      return fallback;
    }
    return v as T;
  }
  const isNum = (v: unknown) => typeof v === 'number' && Number.isFinite(v);
  const isStr = (v: unknown) => typeof v === 'string';
  const isStrList = (v: unknown) => Array.isArray(v) && v.every(isStr);
  return {
    where,
    value,
    num: (key) => take(key, 'a number', isNum, 0),
    numOrNull: (key) => take(key, 'a number or null', (v) => v === null || isNum(v), null),
    str: (key) => take(key, 'a string', isStr, ''),
    strOrNull: (key) => take(key, 'a string or null', (v) => v === null || isStr(v), null),
    bool: (key) => take(key, 'a boolean', (v) => typeof v === 'boolean', false),
    strList: (key) => take<string[]>(key, 'a list of strings', isStrList, []),
    record: (key) => take<JsonRecord>(key, 'an object', isRecord, {}),
    recordOrNull: (key) =>
      take<JsonRecord | null>(key, 'an object or null', (v) => v === null || isRecord(v), null),
    list: <T>(key: string, read: (entry: unknown, where: string) => T | null): T[] =>
      key in value ? listAt(value[key], at(key), read) : take(key, 'a list', () => false, []),
    raw: (key) => take<unknown>(key, 'a value', () => true, undefined),
  };
}

/** A list every answer carries; `read` gets each entry with the name of its place. */
export function listAt<T>(
  value: unknown,
  where: string,
  read: (entry: unknown, where: string) => T | null,
): T[] {
  if (!Array.isArray(value)) {
    shapeFault(where, `expected a list, got ${kindOf(value)}`);
    return [];
  }
  const out: T[] = [];
  value.forEach((entry, i) => {
    const item = read(entry, `${where}[${i}]`);
    if (item !== null) out.push(item);
  });
  return out;
}

/** A number an operation answers by itself. */
export function numAt(value: unknown, where: string): number {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  shapeFault(where, `expected a number, got ${kindOf(value)}`);
  return 0;
}
