import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory } from 'vue-router';
import { installBridgeDouble, type BridgeDouble } from '@/testing/bridgeDouble';
import { resetMirrors } from '@/bridge/mirror';
import { boot, type Booted } from './boot';
import { DATABASE_NOTICE_TITLE } from './databaseNotice';
import { closeDialog, openDialog } from './dialog';
import { PENDING_BATTLE_KEY, REFERRAL_KEY } from './links';

let bridge: BridgeDouble;
let kv: Map<string, string>;
let booted: Booted | undefined;

beforeEach(() => {
  resetMirrors();
  bridge = installBridgeDouble();
  kv = bridge.memoryKv();
  coreWithNobodyToRestore();
});

function coreWithNobodyToRestore() {
  bridge.operation('auth', 'restoreSession', () => false);
  for (const [target, op] of [
    ['network', 'init'],
    ['progress', 'refresh'],
    ['questions', 'refreshStats'],
    ['sync', 'refreshCounts'],
    ['sync', 'syncNow'],
  ] as const) {
    bridge.operation(target, op, () => null);
  }
}

afterEach(() => {
  booted?.stop();
  booted?.app.unmount();
  booted = undefined;
});

function start(path = '/', pageAddress = `kestrel://app${path}`): Booted {
  const history = createMemoryHistory();
  history.replace(path);
  booted = boot({ history, mount: document.createElement('div'), pageAddress });
  return booted;
}

/** A core whose restore signs `account` in, as the real account store would. */
function restoring(account: Record<string, unknown> | null) {
  bridge.operation('auth', 'restoreSession', () => {
    if (account) bridge.setState('user', account);
    return account !== null;
  });
}

const coreOps = () =>
  bridge.calls.filter((c) => c.cmd === 'core').map((c) => `${c.args.target}.${c.args.op}`);

const setVisibility = (state: DocumentVisibilityState) => {
  Object.defineProperty(document, 'visibilityState', { value: state, configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
};

describe('start-up task', () => {
  it('logs a failing restore with "[boot]" and still opens the gate', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    bridge.operation('auth', 'restoreSession', () => {
      throw new Error('secret service locked');
    });
    const { startup, router, gate } = start('/practice');
    await startup;
    expect(gate.released).toBe(true);
    expect(errors).toHaveBeenCalledWith(
      '[boot]',
      expect.objectContaining({ message: 'secret service locked' }),
    );
    await router.isReady();
    expect(router.currentRoute.value.fullPath).toBe('/auth?redirect=/practice');
  });

  it('restores, refreshes, then starts a sync before the first screen', async () => {
    restoring({ isLoggedIn: true, hasSetup: true });
    const { startup, router } = start('/');
    await startup;
    // The story overlay, mounted once someone is signed in, refreshes its feed on its own.
    const ops = coreOps().filter((op) => !op.startsWith('kv.') && !op.startsWith('stories.'));
    expect(ops[0]).toBe('network.init');
    expect(ops[1]).toBe('auth.restoreSession');
    expect(ops.slice(2, 5).sort()).toEqual([
      'progress.refresh',
      'questions.refreshStats',
      'sync.refreshCounts',
    ]);
    expect(ops[5]).toBe('sync.syncNow');
    await router.isReady();
    expect(router.currentRoute.value.name).toBe('dashboard');
  });

  it('waits for every refresh and skips the sync when one fails', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    restoring({ isLoggedIn: true, hasSetup: false });
    let finishProgress!: () => void;
    bridge.operation('progress', 'refresh', () => new Promise<void>((r) => (finishProgress = r)));
    bridge.operation('questions', 'refreshStats', () => {
      throw new Error('no bank');
    });
    bridge.operation('sync', 'refreshCounts', () => null);
    const { startup, gate } = start('/');
    await vi.waitFor(() => expect(finishProgress).toBeTypeOf('function'));
    await flushPromises();
    expect(gate.released).toBe(false);
    finishProgress();
    await startup;
    expect(gate.released).toBe(true);
    expect(errors).toHaveBeenCalledWith('[boot]', expect.objectContaining({ message: 'no bank' }));
    expect(bridge.callsOf('sync', 'syncNow')).toHaveLength(0);
  });

  it('moves to sign-in when the core signs the student out', async () => {
    restoring({ isLoggedIn: true, hasSetup: true });
    const { startup, router } = start('/practice');
    await startup;
    await router.isReady();
    expect(router.currentRoute.value.name).toBe('practice');
    bridge.setState('user', { isLoggedIn: false });
    bridge.emit('core://signed-out', { reason: 'expired' });
    await vi.waitFor(() => expect(router.currentRoute.value.fullPath).toBe('/auth?reason=expired'));
  });
});

describe('a damaged database replaced by the core', () => {
  afterEach(() => closeDialog(false));

  it('is told after a restore that found it, on the sign-in screen too', async () => {
    let notices = [{ kept: 2, lostSome: false }];
    bridge.operation('db', 'takeNotice', () => notices.shift() ?? null);
    const { startup, router } = start('/practice');
    await startup;
    await vi.waitFor(() => expect(openDialog.value?.title).toBe(DATABASE_NOTICE_TITLE));
    expect(openDialog.value?.message).toContain('set it aside and started a new one');
    expect(openDialog.value?.message).toContain('will download again');
    expect(openDialog.value?.cancelText).toBeNull();
    await router.isReady();
    expect(router.currentRoute.value.name).toBe('auth');
    notices = [];
  });

  it('is told when the core replaces it while running, once per replacement', async () => {
    const notices = [{ kept: 0, lostSome: true }];
    bridge.operation('db', 'takeNotice', () => notices.shift() ?? null);
    restoring({ isLoggedIn: true, hasSetup: true });
    const { startup } = start('/');
    await startup;
    await vi.waitFor(() => expect(openDialog.value?.title).toBe(DATABASE_NOTICE_TITLE));
    closeDialog(true);

    notices.push({ kept: 1, lostSome: false });
    bridge.emit('core://database-replaced', {});
    await vi.waitFor(() => expect(openDialog.value?.title).toBe(DATABASE_NOTICE_TITLE));
    expect(openDialog.value?.message).toContain('was kept and will still be sent');
  });

  it('shows nothing when nothing was replaced', async () => {
    bridge.operation('db', 'takeNotice', () => null);
    const { startup } = start('/');
    await startup;
    await vi.waitFor(() => expect(bridge.callsOf('db', 'takeNotice')).toHaveLength(1));
    await flushPromises();
    expect(openDialog.value).toBeNull();
  });
});

describe('returning to the window', () => {
  it('starts no sync while signed out', async () => {
    const { startup } = start();
    await startup;
    setVisibility('visible');
    await flushPromises();
    expect(bridge.callsOf('sync', 'syncNow')).toHaveLength(0);
  });

  it('syncs when the window becomes visible while signed in', async () => {
    restoring({ isLoggedIn: true, hasSetup: true });
    const { startup } = start();
    await startup;
    const before = bridge.callsOf('sync', 'syncNow').length;
    setVisibility('hidden');
    setVisibility('visible');
    await flushPromises();
    expect(bridge.callsOf('sync', 'syncNow')).toHaveLength(before + 1);
  });
});

describe('links at start-up', () => {
  it('keeps the codes of the page address', async () => {
    const { startup } = start('/join/pal123', 'kestrel://app/join/pal123');
    await startup;
    await vi.waitFor(() => expect(kv.get(REFERRAL_KEY)).toBe('PAL123'));
  });

  it('opens a battle link from before sign-in after the next navigation once set up', async () => {
    bridge.command('plugin:deep-link|get_current', () => ['kestrelapp://b/abc123']);
    const { startup, startLinks, router } = start('/');
    await Promise.all([startup, startLinks]);
    expect(kv.get(PENDING_BATTLE_KEY)).toBe('ABC123');
    await router.isReady();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(kv.get(PENDING_BATTLE_KEY)).toBe('ABC123');

    bridge.setState('user', { isLoggedIn: true, hasSetup: true });
    await router.push('/practice');
    await vi.waitFor(() => expect(router.currentRoute.value.fullPath).toBe('/b/ABC123'));
    expect(kv.has(PENDING_BATTLE_KEY)).toBe(false);
  });

  it('follows links delivered while running, and survives a failing start-up query', async () => {
    bridge.command('plugin:deep-link|get_current', () => {
      throw 'no deep-link plugin';
    });
    const { startLinks } = start('/');
    await startLinks;
    expect(bridge.listenerCount('deep-link://new-url')).toBe(1);
    bridge.emit('deep-link://new-url', ['kestrelapp://join/mate42']);
    await vi.waitFor(() => expect(kv.get(REFERRAL_KEY)).toBe('MATE42'));
  });

  it('does not follow desktop links outside the desktop host', async () => {
    resetMirrors();
    bridge = installBridgeDouble(false);
    coreWithNobodyToRestore();
    const { startLinks, platform } = start('/');
    await startLinks;
    expect(platform).toBe('web');
    expect(bridge.listenerCount('deep-link://new-url')).toBe(0);
  });
});
