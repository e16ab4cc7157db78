// The update gate's rules, apart from the screen: how versions compare and
// when a snoozed banner may show again.

/** 1 when `a` is newer than `b`, -1 when older, 0 when equal; "1.2" equals "1.2.0". */
export function compareVersions(a: string, b: string): number {
  const pieces = (v: string) =>
    v.split(/[.-]/).map((p) => {
      const n = Number.parseInt(p, 10);
      return Number.isNaN(n) ? 0 : n;
    });
  const pa = pieces(a);
  const pb = pieces(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = pa[i] ?? 0;
    const y = pb[i] ?? 0;
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}

/** Where the snooze record is kept in the device storage. */
export const SNOOZE_KEY = 'kestrel.updateSnooze';
/** A snoozed banner stays away this long for the same version. */
export const SNOOZE_MS = 86_400_000;

/** The record written by "Later". */
export const snoozeRecord = (latest: string, now: number): string =>
  JSON.stringify({ v: latest, at: now });

/** Whether `stored` still hides the banner for `latest` at `now`; anything unreadable does not. */
export function isSnoozed(stored: string | null, latest: string, now: number): boolean {
  if (!stored) return false;
  let record: unknown;
  try {
    record = JSON.parse(stored);
  } catch {
    return false;
  }
  if (typeof record !== 'object' || record === null) return false;
  const { v, at } = record as { v?: unknown; at?: unknown };
  return v === latest && typeof at === 'number' && now - at < SNOOZE_MS;
}

export type GateState = 'none' | 'required' | 'available';

export interface GateFacts {
  current: string;
  minVersion: string;
  latestVersion: string;
  snooze: string | null;
  now: number;
}

/** What the gate shows: blocking wins over the banner, and a snooze only hides the banner. */
export function gateState(f: GateFacts): GateState {
  if (f.minVersion && compareVersions(f.current, f.minVersion) < 0) return 'required';
  if (f.latestVersion && compareVersions(f.current, f.latestVersion) < 0) {
    return isSnoozed(f.snooze, f.latestVersion, f.now) ? 'none' : 'available';
  }
  return 'none';
}
