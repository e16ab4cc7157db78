import { core } from './core';

// The device-wide "kestrel.*" markers live in the core. They are conveniences
// (a pending code, a seen onboarding), so a failing store must never break a
// screen: every failure here is swallowed.

export async function readKv(key: string): Promise<string | null> {
  try {
    const value = await core<unknown>('kv', 'read', { key });
    return typeof value === 'string' ? value : null;
  } catch {
    return null;
  }
}

export async function writeKv(key: string, value: string): Promise<void> {
  try {
    await core('kv', 'write', { key, value });
  } catch {
    // ignored: see above
  }
}

export async function removeKv(key: string): Promise<void> {
  try {
    await core('kv', 'remove', { key });
  } catch {
    // ignored: see above
  }
}
