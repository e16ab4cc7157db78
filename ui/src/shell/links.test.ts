import { beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '@/testing/bridgeDouble';
import { WEB_ORIGIN_PUBLIC } from './config';
import { handleDesktopLinks, handleLink, PENDING_BATTLE_KEY, REFERRAL_KEY } from './links';

let bridge: BridgeDouble;
let kv: Map<string, string>;
beforeEach(() => {
  bridge = installBridgeDouble();
  kv = bridge.memoryKv();
});

const stored = () => ({ battle: kv.get(PENDING_BATTLE_KEY), referral: kv.get(REFERRAL_KEY) });

describe('handleLink', () => {
  const long = 'abcdefghijklmnopqrstuvwxyz';
  it.each([
    ['https://kestrel.example/b/abc123', 'ABC123', undefined],
    ['https://kestrel.example/b/abc123xyz/play', 'ABC123', undefined],
    ['kestrel://app/b/Zx9q0P', 'ZX9Q0P', undefined],
    ['https://kestrel.example/b/ab12', undefined, undefined],
    ['https://kestrel.example/b/abc-12', undefined, undefined],
    ['https://kestrel.example/join/pal7', undefined, 'PAL7'],
    [`https://kestrel.example/join/${long}`, undefined, 'ABCDEFGHIJKLMNOPQRST'],
    ['https://kestrel.example/join/ab?ref=friend1', undefined, 'FRIEND1'],
    ['https://kestrel.example/join/ab', undefined, undefined],
    ['https://kestrel.example/join/abcd?ref=other', undefined, 'ABCD'],
    [`https://kestrel.example/?ref=${long}`, undefined, 'ABCDEFGHIJKLMNOPQRST'],
    ['https://kestrel.example/?ref=', undefined, undefined],
    ['https://kestrel.example/b/abc123?ref=pal2', 'ABC123', 'PAL2'],
    ['https://kestrel.example/?ref=pal', undefined, undefined],
    ['https://kestrel.example/?ref=a-b', undefined, undefined],
    ['https://kestrel.example/?ref=ab%20cd', undefined, undefined],
    ['https://kestrel.example/?ref=caf%C3%A9s', undefined, undefined],
    ['not an address', undefined, undefined],
    ['/b/abc123', undefined, undefined],
  ])('%s', async (address, battle, referral) => {
    await handleLink(address);
    expect(stored()).toEqual({ battle, referral });
  });

  it('never fails when the storage does', async () => {
    installBridgeDouble();
    await expect(handleLink('https://kestrel.example/b/abc123?ref=x')).resolves.toBeUndefined();
  });
});

describe('handleDesktopLinks', () => {
  const callback = 'kestrelapp://auth/callback?state=s1&code=c1';

  it('lets the sign-in callback consume its link and reads the rest as web paths', async () => {
    const offered: unknown[] = [];
    bridge.operation('auth', 'handleAuthCallback', ({ url }) => {
      offered.push(url);
      return url === callback;
    });
    await handleDesktopLinks([callback, 'kestrelapp://b/abc123']);
    expect(offered).toEqual([callback, 'kestrelapp://b/abc123']);
    expect(stored()).toEqual({ battle: 'ABC123', referral: undefined });
  });

  it('maps the custom scheme onto the public web site', async () => {
    const written: unknown[] = [];
    bridge.operation('auth', 'handleAuthCallback', () => false);
    bridge.operation('kv', 'write', (args) => written.push(args));
    await handleDesktopLinks(['kestrelapp://join/pal123?x=1']);
    expect(written).toEqual([{ key: REFERRAL_KEY, value: 'PAL123' }]);
    expect(WEB_ORIGIN_PUBLIC).toBe('http://127.0.0.1:8787');
  });

  it('treats a failing sign-in check as not consumed', async () => {
    await handleDesktopLinks(['kestrelapp://b/abc123']);
    expect(stored().battle).toBe('ABC123');
  });

  it('handles the links of one delivery strictly one after another', async () => {
    let finishFirst!: (consumed: boolean) => void;
    const offered: unknown[] = [];
    bridge.operation('auth', 'handleAuthCallback', ({ url }) => {
      offered.push(url);
      if (offered.length === 1) return new Promise<boolean>((r) => (finishFirst = r));
      return false;
    });
    const run = handleDesktopLinks(['kestrelapp://b/aaaaaa', 'kestrelapp://b/bbbbbb']);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(offered).toHaveLength(1);
    finishFirst(false);
    await run;
    expect(offered).toHaveLength(2);
    expect(stored().battle).toBe('BBBBBB');
  });

  it.each([[null], [undefined], ['kestrelapp://b/abc123'], [[42, null]]])(
    'accepts %o as no links',
    async (links) => {
      await handleDesktopLinks(links);
      expect(stored()).toEqual({ battle: undefined, referral: undefined });
    },
  );
});
