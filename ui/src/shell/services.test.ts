import { flushPromises } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import { routerFor } from '@/testing/router';
import { loadScreens } from '@/testing/screen';
import { setSignOutRouter } from './services';

describe('sign-out decided by the core', () => {
  it.each([
    ['from a study screen', '/practice', { reason: 'expired' }, '/auth?reason=expired'],
    ['without a reason', '/practice', {}, '/auth'],
    ['already on sign-in', '/auth', { reason: 'expired' }, '/auth'],
  ])('%s', async (_label, from, payload, landing) => {
    const { router, bridge } = await routerFor({ isLoggedIn: true, hasSetup: true });
    await loadScreens(router);
    await router.push(from === '/auth' ? '/home' : from);
    if (from === '/auth') {
      bridge.setState('user', { isLoggedIn: false });
      await router.push('/auth');
    }
    await setSignOutRouter(router);
    window.sessionStorage.setItem('draft', 'something of the student');
    bridge.setState('user', { isLoggedIn: false });
    bridge.emit('core://signed-out', payload);
    await flushPromises();
    expect(router.currentRoute.value.fullPath).toBe(landing);
    expect(window.sessionStorage.length).toBe(0);
  });

  it('follows the core when its event comes before the signed-out snapshot', async () => {
    const { router, bridge } = await routerFor({ isLoggedIn: true, hasSetup: true });
    await loadScreens(router);
    await router.push('/practice');
    await setSignOutRouter(router);
    bridge.holdState('user', { isLoggedIn: false });
    bridge.emit('core://signed-out', { reason: 'expired' });
    await flushPromises();
    expect(router.currentRoute.value.fullPath).toBe('/auth?reason=expired');
  });
});
