import { core } from './core';
import { fields, isRecord } from './decode';
import { listen } from './ipc';

// The core's sign-in flows ("auth"): the token never reaches the page.

export async function restoreSession(): Promise<boolean> {
  return (await core('auth', 'restoreSession')) === true;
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
  const result = fields(await core('auth', 'completeSignIn', { response }), 'auth.completeSignIn');
  return { isNew: result.bool('isNew'), account: result.recordOrNull('account') };
}

/** Ends a browser sign-in that still waits; a no-op otherwise, so failures are dropped. */
export function cancelBrowserSignIn(): Promise<void> {
  return core('auth', 'cancelBrowserSignIn').then(
    () => undefined,
    () => undefined,
  );
}

/** Signs out; `remote` first delivers the outbox and ends the server's session. */
export function signOut(remote: boolean): Promise<unknown> {
  return core('auth', 'signOut', { remote });
}

/** Deletes the account on the server, then signs out and removes this device's copy. */
export function deleteAccount(): Promise<unknown> {
  return core('auth', 'deleteAccount');
}

/** Calls `handler` with the reason (empty when none) whenever the core signs the student out. */
export function onSignedOut(handler: (reason: string) => void | Promise<void>): Promise<number> {
  return listen('core://signed-out', (payload) => {
    const reason = isRecord(payload) && typeof payload.reason === 'string' ? payload.reason : '';
    void handler(reason);
  });
}
