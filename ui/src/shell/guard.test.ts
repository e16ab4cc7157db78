import { describe, expect, it } from 'vitest';
import { START_LOCATION } from 'vue-router';
import { routerFor, type Account } from '@/testing/router';

const signedOut: Account = { isLoggedIn: false, hasSetup: false };
const withoutSetup: Account = { isLoggedIn: true, hasSetup: false };
const ready: Account = { isLoggedIn: true, hasSetup: true };

describe('navigation guard', () => {
  it.each([
    // signed out
    [signedOut, '/practice', 'auth', { redirect: '/practice' }],
    [signedOut, '/exam/mock?subjects=english', 'auth', { redirect: '/exam/mock?subjects=english' }],
    [signedOut, '/home', 'auth', {}],
    [signedOut, '/home?tab=1', 'auth', { redirect: '/home?tab=1' }],
    [signedOut, '/no/such/screen', 'auth', {}],
    [signedOut, '/setup', 'auth', { redirect: '/setup' }],
    [signedOut, '/', 'splash', {}],
    [signedOut, '/auth', 'auth', {}],
    [signedOut, '/join/abcd', 'onboarding', {}],
    // signed in, setup not finished
    [withoutSetup, '/refer', 'setup', {}],
    [withoutSetup, '/practice', 'setup', {}],
    [withoutSetup, '/b/ABC123/play', 'setup', {}],
    [withoutSetup, '/setup', 'setup', {}],
    [withoutSetup, '/', 'setup', {}],
    [withoutSetup, '/auth', 'setup', {}],
    // signed in and set up
    [ready, '/', 'dashboard', {}],
    [ready, '/onboarding', 'dashboard', {}],
    [ready, '/auth', 'dashboard', {}],
    [ready, '/join/abcd', 'dashboard', {}],
    [ready, '/no/such/screen', 'dashboard', {}],
    [ready, '/practice', 'practice', {}],
    [ready, '/setup', 'setup', {}],
    [ready, '/exam/results/s-1', 'results', {}],
    [ready, '/exam/mock', 'exam', {}],
    [ready, '/words/drill', 'word-drill', {}],
    [ready, '/battles/new', 'battle-new', {}],
    [ready, '/b/ABC123', 'battle', {}],
    [ready, '/b/ABC123/play', 'battle-play', {}],
  ])('%o: %s -> %s %o', async (account, path, name, query) => {
    const { router } = await routerFor(account);
    await router.push(path);
    expect(router.currentRoute.value.name).toBe(name);
    expect(router.currentRoute.value.query).toEqual(query);
  });

  it('draws the main-layout screens inside the "/home" layout', async () => {
    const { router } = await routerFor(ready);
    await router.push('/library');
    const matched = router.currentRoute.value.matched;
    expect(matched.map((r) => r.path)).toEqual(['/home', '/library']);
    expect(router.currentRoute.value.meta.tab).toBe('library');
  });

  it('holds every navigation until the boot gate opens', async () => {
    const { router, gate } = await routerFor(ready, { gateOpen: false });
    let done = false;
    const navigation = router.push('/practice').then(() => (done = true));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(done).toBe(false);
    expect(router.currentRoute.value).toBe(START_LOCATION);

    gate.release();
    gate.release();
    await navigation;
    expect(router.currentRoute.value.name).toBe('practice');
  });

  it('decides from the account state at navigation time', async () => {
    const { router, bridge } = await routerFor(ready);
    await router.push('/practice');
    bridge.setState('user', { isLoggedIn: false, hasSetup: false });
    await router.push('/plan');
    expect(router.currentRoute.value.fullPath).toBe('/auth?redirect=/plan');
  });
});
