import { describe, expect, it } from 'vitest';
import { PENDING_BATTLE_KEY } from './links';
import { resumePendingBattle } from './pendingBattle';
import { routerFor, type Account } from '@/testing/router';

async function setUp(account: Account, path: string, code: string) {
  const { router, bridge } = await routerFor(account);
  await router.push(path);
  const kv = bridge.memoryKv({ [PENDING_BATTLE_KEY]: code });
  const visited: string[] = [];
  router.afterEach((to) => {
    visited.push(to.fullPath);
  });
  return { router, kv, visited };
}

describe('resumePendingBattle', () => {
  it.each([
    ['signed out', { isLoggedIn: false }, '/'],
    ['setup not finished', { isLoggedIn: true, hasSetup: false }, '/setup'],
  ])('keeps the code while %s', async (_label, account, path) => {
    const { router, kv, visited } = await setUp(account, path, 'ABC123');
    await resumePendingBattle(router);
    expect(kv.get(PENDING_BATTLE_KEY)).toBe('ABC123');
    expect(visited).toEqual([]);
  });

  it('opens the battle once the student can play it', async () => {
    const { router, kv } = await setUp({ isLoggedIn: true, hasSetup: true }, '/practice', 'ABC123');
    await resumePendingBattle(router);
    expect(kv.has(PENDING_BATTLE_KEY)).toBe(false);
    expect(router.currentRoute.value.fullPath).toBe('/b/ABC123');
  });

  it('only forgets a code that is already on screen', async () => {
    const { router, kv, visited } = await setUp(
      { isLoggedIn: true, hasSetup: true },
      '/b/ABC123/play',
      'ABC123',
    );
    await resumePendingBattle(router);
    expect(kv.has(PENDING_BATTLE_KEY)).toBe(false);
    expect(visited).toEqual([]);
    expect(router.currentRoute.value.name).toBe('battle-play');
  });

  it('drops a stored value that is no battle code', async () => {
    const { router, kv, visited } = await setUp(
      { isLoggedIn: true, hasSetup: true },
      '/practice',
      '../refer',
    );
    await resumePendingBattle(router);
    expect(kv.has(PENDING_BATTLE_KEY)).toBe(false);
    expect(visited).toEqual([]);
  });
});
