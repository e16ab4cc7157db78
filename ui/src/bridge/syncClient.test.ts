import { describe, expect, it } from 'vitest';
import { installBridgeDouble } from '@/testing/bridgeDouble';
import { syncNow } from './syncClient';

describe('syncNow', () => {
  it.each([
    [undefined, {}],
    [{ force: true }, { force: true }],
    [{ force: false }, {}],
  ])('with %j sends %j', async (options, args) => {
    const bridge = installBridgeDouble();
    bridge.operation('sync', 'syncNow', () => null);
    await syncNow(options);
    expect(bridge.callsOf('sync', 'syncNow').map((c) => c.args.args)).toEqual([args]);
  });
});
