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

/**
 * A sign-out decided by the core (expired token, deleted account) moves the
 * screen to sign-in and drops what this window kept for the student.
 */
export function setSignOutRouter(router: Router): Promise<number> {
  return listen('core://signed-out', async (payload) => {
    // The event can arrive before the signed-out account snapshot; the guard
    // must judge the move from what the core holds now.
    await refreshAccount().catch(() => undefined);
    try {
      window.sessionStorage.clear();
    } catch {
      // storage may be unavailable; nothing of the student's is left to clear then
    }
    if (router.currentRoute.value.name === 'auth') return;
    const reason =
      typeof payload === 'object' && payload !== null && 'reason' in payload
        ? (payload as { reason?: unknown }).reason
        : undefined;
    const query = typeof reason === 'string' && reason !== '' ? { reason } : {};
    router.replace({ name: 'auth', query }).catch(() => undefined);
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

/** `force` downloads the bank even where the Wi-Fi-only setting would hold it back. */
export function syncNow(options: { force?: boolean } = {}): Promise<unknown> {
  return core('sync', 'syncNow', options.force ? { force: true } : {});
}

/** Whether the address was the browser sign-in callback and has been used; failures count as no. */
export async function handleAuthCallback(url: string): Promise<boolean> {
  try {
    return (await core('auth', 'handleAuthCallback', { url })) === true;
  } catch {
    return false;
  }
}

/** What `startSignIn` answers; opaque here (the core keeps the token), handed back unchanged. */
export type SignInResponse = Readonly<Record<string, unknown>>;

export interface CompletedSignIn {
  isNew: boolean;
  account: Record<string, unknown> | null;
}

/** Opens the browser sign-in and waits until the student comes back (or cancels). */
export function startSignIn(): Promise<SignInResponse> {
  return core<SignInResponse>('auth', 'startSignIn');
}

export async function completeSignIn(response: SignInResponse): Promise<CompletedSignIn> {
  const result = await core<Partial<CompletedSignIn> | null>('auth', 'completeSignIn', {
    response,
  });
  const account = result?.account;
  return {
    isNew: result?.isNew === true,
    account: typeof account === 'object' && account !== null ? account : null,
  };
}

/** Ends a browser sign-in that still waits; a no-op otherwise, so failures are dropped. */
export function cancelBrowserSignIn(): Promise<void> {
  return core('auth', 'cancelBrowserSignIn').then(
    () => undefined,
    () => undefined,
  );
}

export interface SetupChoice {
  subjects: string[];
  examDate: string;
  targetScore: number;
}

export function saveSetup(setup: SetupChoice): Promise<unknown> {
  return core('user', 'saveSetup', { ...setup });
}
