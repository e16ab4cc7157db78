import { core } from './core';
import { isRecord, num } from './decode';
import { listen } from './ipc';

// The core's database connection ("db"): what it tells about a damaged file it
// set aside and replaced with a fresh one.

export interface DatabaseNotice {
  /** Items of unsent work carried into the fresh database. */
  kept: number;
  /** Whether some unsent work could not be read back from the damaged file. */
  lostSome: boolean;
}

/** The notice of the last replacement, handed out once; null when there is none. */
export async function takeDatabaseNotice(): Promise<DatabaseNotice | null> {
  const raw: unknown = await core('db', 'takeNotice');
  if (!isRecord(raw)) return null;
  return { kept: num(raw.kept), lostSome: raw.lostSome === true };
}

/** Calls `handler` whenever the core replaces a damaged database while running. */
export function onDatabaseReplaced(handler: () => void): Promise<number> {
  return listen('core://database-replaced', () => handler());
}
