import type { RouteLocationRaw } from 'vue-router';
import type { CompletedSignIn } from '@/bridge/authClient';
import { isRecord } from '@/bridge/decode';

function hasSubjects(account: Record<string, unknown> | null): boolean {
  const setup = account?.setup;
  return isRecord(setup) && Array.isArray(setup.subjects) && setup.subjects.length > 0;
}

/**
 * Where a completed sign-in goes: setup for a new account or one without
 * subjects, else back to the address the student was sent away from (only an
 * in-app path), else the dashboard.
 */
export function afterSignIn(result: CompletedSignIn, redirect: unknown): RouteLocationRaw {
  if (result.isNew || !hasSubjects(result.account)) return { name: 'setup' };
  // "//host" would read as another site's address: only a single leading slash is in-app.
  if (typeof redirect === 'string' && redirect.startsWith('/') && !redirect.startsWith('//')) {
    return redirect;
  }
  return { name: 'dashboard' };
}

/** The text the sign-in screen shows for a failure; null for a cancellation (shown as nothing). */
export function signInFailureText(error: unknown): string | null {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  if (/cancel/i.test(text)) return null;
  return text !== '' ? text : 'Sign-in failed. Please try again.';
}
