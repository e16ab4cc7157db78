import type { Router } from 'vue-router';
import { core } from '@/bridge/core';
import { listen } from '@/bridge/ipc';
import { refreshMirror, storeMirror } from '@/bridge/mirror';

// The shell's view of the stores and flows it starts. Each one is a core
// operation or a store snapshot field, so screens and boot code never need to
// know where the logic lives.

export function initNetwork(): Promise<unknown> {
  return core('network', 'init');
}

/** Unknown counts as online: a missing network store must not show the offline bar. */
export function isOnline(): boolean {
  return storeMirror('network').value.isOnline !== false;
}

export function isLoggedIn(): boolean {
  return storeMirror('user').value.isLoggedIn === true;
}

export function hasSetup(): boolean {
  return storeMirror('user').value.hasSetup === true;
}

/** Re-reads the account snapshot so the guard decides from what the core holds now. */
export function refreshAccount(): Promise<void> {
  return refreshMirror('user');
}

export async function restoreSession(): Promise<boolean> {
  return (await core('auth', 'restoreSession')) === true;
}

/** A sign-out decided by the core (expired token, deleted account) moves the screen to sign-in. */
export function setSignOutRouter(router: Router): Promise<number> {
  return listen('core://signed-out', (payload) => {
    const reason =
      typeof payload === 'object' && payload !== null && 'reason' in payload
        ? (payload as { reason?: unknown }).reason
        : undefined;
    const query = typeof reason === 'string' && reason !== '' ? { reason } : {};
    router.push({ name: 'auth', query }).catch(() => undefined);
  });
}

export function refreshProgress(): Promise<unknown> {
  return core('progress', 'refresh');
}

export function refreshQuestionStats(): Promise<unknown> {
  return core('questions', 'refreshStats');
}

export function refreshSyncCounts(): Promise<unknown> {
  return core('sync', 'refreshCounts');
}

export function syncNow(): Promise<unknown> {
  return core('sync', 'syncNow');
}

/** Whether the address was the browser sign-in callback and has been used; failures count as no. */
export async function handleAuthCallback(url: string): Promise<boolean> {
  try {
    return (await core('auth', 'handleAuthCallback', { url })) === true;
  } catch {
    return false;
  }
}
