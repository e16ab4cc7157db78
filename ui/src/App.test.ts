import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryHistory } from 'vue-router';
import { installBridgeDouble, type BridgeDouble } from './testing/bridgeDouble';
import { resetMirrors } from './bridge/mirror';
import { boot, type Booted } from './shell/boot';
import { confirmDialog } from './shell/dialog';

const OFFLINE_TEXT = 'Offline — studying from your downloaded questions';

let bridge: BridgeDouble;
let booted: Booted | undefined;
let root: HTMLElement;

beforeEach(() => {
  resetMirrors();
  bridge = installBridgeDouble();
  bridge.memoryKv();
  bridge.operation('network', 'init', () => null);
  for (const [target, op] of [
    ['progress', 'refresh'],
    ['questions', 'refreshStats'],
    ['sync', 'refreshCounts'],
    ['sync', 'syncNow'],
  ] as const) {
    bridge.operation(target, op, () => null);
  }
  root = document.createElement('div');
  document.body.append(root);
});

afterEach(() => {
  booted?.stop();
  booted?.app.unmount();
  root.remove();
});

async function show(path: string, account: Record<string, unknown>, online: boolean) {
  bridge.setState('user', account);
  bridge.setState('network', { isOnline: online });
  bridge.operation('auth', 'restoreSession', () => account.isLoggedIn === true);
  const history = createMemoryHistory();
  history.replace(path);
  booted = boot({ history, mount: root, pageAddress: `kestrel://app${path}` });
  await booted.startup;
  await booted.router.isReady();
  await flushPromises();
}

const offlineBar = () => root.querySelector('.offline-bar[role="status"]');
const SIGNED_IN = { isLoggedIn: true, hasSetup: true };

describe('root screen', () => {
  it('marks the platform and shows the route screen', async () => {
    await show('/auth', { isLoggedIn: false }, true);
    const app = root.querySelector('#kestrel-app');
    expect(app?.classList.contains('platform-desktop')).toBe(true);
    expect(root.querySelector('#signin')).not.toBeNull();
    expect(root.textContent).toContain('Kestrel');
    expect(root.querySelector('#kestrel-dialog-layer')).not.toBeNull();
    expect(root.querySelector('#kestrel-update-gate')).not.toBeNull();
  });

  it.each([
    ['/', { isLoggedIn: false }, '#splash'],
    ['/onboarding', { isLoggedIn: false }, '#onboarding'],
    ['/setup', { isLoggedIn: true, hasSetup: false }, '#setup'],
    ['/home', SIGNED_IN, '#main-layout'],
  ])('draws %s', async (path, account, screen) => {
    await show(path, account, true);
    expect(root.querySelector(screen)).not.toBeNull();
  });

  it('shows the app dialog above the screen', async () => {
    await show('/home', SIGNED_IN, true);
    const answer = confirmDialog({ title: 'Discard this exam?' });
    await flushPromises();
    expect(root.querySelector('#kestrel-dialog-layer [role="alertdialog"]')?.textContent).toContain(
      'Discard this exam?',
    );
    root.querySelector<HTMLElement>('[data-test="dialog-cancel"]')!.click();
    await expect(answer).resolves.toBe(false);
  });

  it.each([
    ['signed in and offline', { isLoggedIn: true, hasSetup: true }, false, true],
    ['signed in and online', { isLoggedIn: true, hasSetup: true }, true, false],
    ['signed out and offline', { isLoggedIn: false }, false, false],
  ])('offline bar when %s', async (_label, account, online, shown) => {
    await show('/home', account, online);
    expect(offlineBar()?.textContent?.trim() ?? null).toBe(shown ? OFFLINE_TEXT : null);
  });

  it('follows the network store while running', async () => {
    await show('/practice', { isLoggedIn: true, hasSetup: true }, true);
    expect(offlineBar()).toBeNull();
    bridge.setState('network', { isOnline: false });
    await flushPromises();
    expect(offlineBar()?.textContent).toContain(OFFLINE_TEXT);
    expect(offlineBar()?.querySelector('svg')).not.toBeNull();
  });

  it('recreates the screen when the path changes within one route', async () => {
    // Each drill screen asks for the words of the day its path names, once, when it is created.
    bridge.operation('words', 'wordsFor', () => []);
    await show('/words/drill/2026-12-14', { isLoggedIn: true, hasSetup: true }, true);
    const first = root.querySelector('main');
    await booted!.router.push('/words/drill/2026-12-13');
    // The screens swap through a leave transition, which ends on a later frame.
    await vi.waitFor(() => {
      expect(root.querySelector('main')).not.toBe(first);
      expect(bridge.callsOf('words', 'wordsFor').map((c) => c.args.args)).toEqual([
        { date: '2026-12-14' },
        { date: '2026-12-13' },
      ]);
    });
  });
});
