// Readers for what arrives over the bridge. The core is trusted, but a field
// can be missing (an older core, a store not ready yet): each reader gives the
// neutral value of its kind instead of throwing.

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
