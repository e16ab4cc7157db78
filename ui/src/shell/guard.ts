import type { RouteLocationNormalized, RouteLocationRaw, Router } from 'vue-router';
import type { BootGate } from './bootGate';
import { hasSetup, isLoggedIn } from '@/bridge/userClient';

/** Where a navigation to `to` must go instead, or true to let it through. */
export function guardTarget(to: RouteLocationNormalized): RouteLocationRaw | true {
  const needsAuth = to.matched.some((r) => r.meta.requiresAuth);
  if (!isLoggedIn()) {
    if (!needsAuth) return true;
    // "/home" is where sign-in lands anyway, so it needs no way back.
    return { name: 'auth', query: to.fullPath === '/home' ? {} : { redirect: to.fullPath } };
  }
  const setupDone = hasSetup();
  if (to.matched.some((r) => r.meta.guestOnly) || to.name === 'splash') {
    return { name: setupDone ? 'dashboard' : 'setup' };
  }
  if (needsAuth && !to.matched.some((r) => r.meta.allowWithoutSetup) && !setupDone) {
    return { name: 'setup' };
  }
  return true;
}

/** No navigation is decided before the start-up task has restored the session. */
export function installGuard(router: Router, gate: BootGate): void {
  router.beforeEach(async (to) => {
    await gate.wait();
    return guardTarget(to);
  });
}
