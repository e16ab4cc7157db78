import { readKv, writeKv } from '@/bridge/kv';

/** "1" once the student finished onboarding or signed in on this machine. */
export const ONBOARDED_KEY = 'kestrel.onboarded';

/** An unreadable store counts as not onboarded. */
export async function hasOnboarded(): Promise<boolean> {
  return (await readKv(ONBOARDED_KEY)) === '1';
}

export function markOnboarded(): Promise<void> {
  return writeKv(ONBOARDED_KEY, '1');
}
