import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { computed } from 'vue';
import { installBridgeDouble, type BridgeDouble } from '@/testing/bridgeDouble';
import { setStrictDecoding } from './decode';
import { readSync } from './syncClient';
import { resetMirrors, storeMirror, storeView } from './mirror';

describe('storeMirror', () => {
  let bridge: BridgeDouble;
  beforeEach(() => {
    resetMirrors();
    bridge = installBridgeDouble();
  });

  it('starts from the store snapshot and follows pushed states', async () => {
    bridge.setState('network', { isOnline: true });
    const network = storeMirror('network');
    const online = computed(() => network.value.isOnline);
    await flushPromises();
    expect(online.value).toBe(true);

    bridge.setState('network', { isOnline: false });
    expect(online.value).toBe(false);
    // other stores' pushes leave this mirror alone
    bridge.setState('user', { isLoggedIn: true });
    expect(network.value).toEqual({ isOnline: false });
  });

  it('keeps a push that arrives before the slower snapshot answer', async () => {
    bridge.setState('user', { isLoggedIn: false });
    const user = storeMirror('user');
    // pushed while the snapshot request (which answers the older state) is under way
    bridge.emit('core://state', { target: 'user', state: { isLoggedIn: true, hasSetup: true } });
    await flushPromises();
    expect(user.value).toEqual({ isLoggedIn: true, hasSetup: true });
  });

  it('stays empty for a store that does not exist yet', async () => {
    const stories = storeMirror('stories');
    await flushPromises();
    expect(stories.value).toEqual({});
    expect(bridge.listenerCount('core://state')).toBe(1);
  });

  it('ignores malformed state events', async () => {
    bridge.setState('user', { isLoggedIn: true });
    const user = storeMirror('user');
    await flushPromises();
    bridge.emit('core://state', { target: 'user', state: 'nonsense' });
    bridge.emit('core://state', null);
    expect(user.value).toEqual({ isLoggedIn: true });
  });

  describe('with strict decoding', () => {
    afterEach(() => setStrictDecoding(false));

    it('reads an empty mirror as nothing known, then a snapshot missing a field as a fault', async () => {
      setStrictDecoding(true);
      const sync = storeView('sync', readSync);
      expect(sync.value.pendingCount).toBe(0);
      bridge.setState('sync', { phase: 'idle' });
      expect(() => sync.value).toThrow('sync.isSyncing: missing');
    });
  });
});
