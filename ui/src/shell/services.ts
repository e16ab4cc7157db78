import type { Router } from 'vue-router';
import { onSignedOut } from '@/bridge/authClient';
import { refreshAccount } from '@/bridge/userClient';

/**
 * A sign-out decided by the core (expired token, deleted account) moves the
 * screen to sign-in and drops what this window kept for the student.
 */
export function setSignOutRouter(router: Router): Promise<number> {
  return onSignedOut(async (reason) => {
    // The event can arrive before the signed-out account snapshot; the guard
    // must judge the move from what the core holds now.
    await refreshAccount().catch(() => undefined);
    try {
      window.sessionStorage.clear();
    } catch {
      // storage may be unavailable; nothing of the student's is left to clear then
    }
    if (router.currentRoute.value.name === 'auth') return;
    const query = reason !== '' ? { reason } : {};
    router.replace({ name: 'auth', query }).catch(() => undefined);
  });
}
