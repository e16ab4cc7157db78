import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { ref } from 'vue';
import { installBridgeDouble } from '@/testing/bridgeDouble';
import { FAILED_TEXT, leaderInitials, useLeaderboard } from './useLeaderboard';

const board = (name: string) => ({
  leaderboard: [{ rank: 1, name, xp: 120, is_me: false }],
  my_rank: 4,
});

afterEach(() => {
  delete (window as { __KESTREL_IPC__?: unknown }).__KESTREL_IPC__;
});

describe('the leaderboard', () => {
  it('shows only the last period asked for when replies come back out of order', async () => {
    const bridge = installBridgeDouble();
    const held = bridge.heldOperation('leaderboard', 'board');
    const lb = useLeaderboard(ref(true));
    lb.choose('month');
    lb.choose('all');
    await flushPromises();
    expect(held.waiting).toHaveLength(2);
    // The newer request answers first, then the older one arrives late.
    held.waiting[1]!.resolve(board('All Time A.'));
    await flushPromises();
    held.waiting[0]!.resolve(board('Month M.'));
    await flushPromises();
    expect(lb.rows.value.map((r) => r.name)).toEqual(['All Time A.']);
    expect(lb.period.value).toBe('all');
    expect(lb.loading.value).toBe(false);
    expect(bridge.callsOf('leaderboard', 'board').map((c) => c.args.args)).toEqual([
      { period: 'month' },
      { period: 'all' },
    ]);
  });

  it('says it failed, and loads again when the machine comes back online', async () => {
    const bridge = installBridgeDouble();
    let fail = true;
    bridge.operation('leaderboard', 'board', () => {
      if (fail) throw new Error('boom');
      return board('Ada O.');
    });
    const online = ref(true);
    const lb = useLeaderboard(online);
    await lb.load();
    expect(lb.error.value).toBe(FAILED_TEXT);
    fail = false;
    online.value = false;
    await flushPromises();
    online.value = true;
    await flushPromises();
    expect(lb.error.value).toBeNull();
    expect(lb.rows.value[0]).toMatchObject({ name: 'Ada O.', initials: 'AO', rank: 1 });
  });

  it.each([
    ['Bayo A.', 'BA'],
    ['chioma', 'C'],
    ['  ', '?'],
    ['Ngozi Ada Okafor', 'NA'],
  ])('writes %j as %j', (name, initials) => {
    expect(leaderInitials(name)).toBe(initials);
  });
});
