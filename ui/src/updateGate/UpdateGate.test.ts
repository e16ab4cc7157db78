import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import { installBridgeDouble, type BridgeDouble } from '@/testing/bridgeDouble';
import UpdateGate from './UpdateGate.vue';
import { SNOOZE_KEY, snoozeRecord } from './updateRules';

// Hooks for end-to-end tests: [data-test=update-required], [data-test=update-available],
// [data-test=update-later], [data-test=update-open], [data-test=update-checked].

let wrapper: VueWrapper | null = null;
afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  resetMirrors();
  vi.useRealTimers();
});

function start(
  app: Record<string, unknown> | Error,
  kv: Record<string, string> = {},
): { bridge: BridgeDouble; store: Map<string, string> } {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  resetMirrors();
  const bridge = installBridgeDouble();
  const store = bridge.memoryKv(kv);
  bridge.command('plugin:app|version', () => '1.4.0');
  bridge.command('plugin:shell|open', () => null);
  bridge.operation('updateGate', 'config', () => {
    if (app instanceof Error) throw app;
    return app;
  });
  document.body.innerHTML = '<div id="app"><main id="behind"></main></div>';
  wrapper = mount(UpdateGate, { attachTo: '#app' });
  return { bridge, store };
}

async function afterDelay(ms = 3000) {
  await vi.advanceTimersByTimeAsync(ms);
  await flushPromises();
}

describe('update gate', () => {
  it.each([
    ['answered', { latest_version: '1.4.0' }],
    ['failed', new Error('Could not reach Kestrel. Check your connection.')],
  ])('marks the check over once it has %s, not before', async (_how, app) => {
    start(app);
    const checked = () => wrapper!.find('[data-test=update-checked]').exists();
    await afterDelay(2999);
    expect(checked()).toBe(false);
    await afterDelay(1);
    expect(checked()).toBe(true);
  });

  it('asks the server 3 seconds after mounting and blocks a version below the minimum', async () => {
    const { bridge } = start({
      min_version: '1.5.0',
      latest_version: '2.0.0',
      update_url: 'https://kestrel.example/get',
    });
    await afterDelay(2999);
    expect(bridge.callsOf('updateGate', 'config')).toHaveLength(0);
    await afterDelay(1);
    const dialog = wrapper!.find('[data-test=update-required]');
    expect(dialog.attributes('role')).toBe('alertdialog');
    expect(dialog.text()).toContain('This version (1.4.0) is too old');
    expect(wrapper!.find('[data-test=update-available]').exists()).toBe(false);
    expect(document.getElementById('behind')?.hasAttribute('inert')).toBe(true);
    await dialog.find('button').trigger('click');
    expect(bridge.calls.find((c) => c.cmd === 'plugin:shell|open')?.args).toEqual({
      path: 'https://kestrel.example/get',
    });
  });

  it('offers a newer version until "Later" snoozes it', async () => {
    const { store } = start({ latest_version: '1.4.1' });
    await afterDelay();
    expect(wrapper!.find('[data-test=update-available]').text()).toContain(
      'New version 1.4.1 is ready',
    );
    await wrapper!.find('[data-test=update-later]').trigger('click');
    await flushPromises();
    expect(wrapper!.find('[data-test=update-available]').exists()).toBe(false);
    expect(JSON.parse(store.get(SNOOZE_KEY) ?? '{}')).toMatchObject({ v: '1.4.1' });
  });

  it('stays hidden for a version snoozed less than a day ago', async () => {
    start({ latest_version: '1.4.1' }, { [SNOOZE_KEY]: snoozeRecord('1.4.1', Date.now() - 1000) });
    await afterDelay();
    expect(wrapper!.html()).not.toContain('New version');
  });

  it('says nothing when the server cannot be asked', async () => {
    start(new Error('Could not reach Kestrel. Check your connection.'));
    await afterDelay();
    expect(wrapper!.find('[data-test=update-required]').exists()).toBe(false);
    expect(wrapper!.find('[data-test=update-available]').exists()).toBe(false);
  });
});
