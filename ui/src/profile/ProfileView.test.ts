import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import { routerFor } from '@/testing/router';
import { loadScreens, mountScreen, type Screen } from '@/testing/screen';
import ProfileView from './ProfileView.vue';

// Hooks for end-to-end tests: #profile-screen; [data-test=logout], [data-test=logout-dialog],
// [data-test=logout-text], [data-test=logout-confirm], [data-test=delete-account],
// [data-test=delete-dialog], [data-test=delete-confirm], [data-test=delete-error],
// [data-test=outbox-pending], [data-test=outbox-discard], [data-test=sync-now],
// [data-test=bank-{subject}], [data-test=badge-{id}].

const USER = {
  isLoggedIn: true,
  hasSetup: true,
  userId: 'u1',
  subjects: ['english', 'physics'],
  profile: { name: '', email: 'ada@example.com' },
  examDate: '2027-06-07',
  targetScore: 280,
  referralCount: 0,
};

let screen: Screen | null = null;
// Importing every lazy screen is slow on a loaded machine; done once, before the clocked tests.
beforeAll(async () => {
  await loadScreens((await routerFor({})).router);
}, 120_000);
afterEach(() => {
  screen?.wrapper.unmount();
  screen = null;
  resetMirrors();
});

async function open(
  options: { online?: boolean; sync?: Record<string, unknown>; kv?: Record<string, string> } = {},
) {
  screen = await mountScreen(ProfileView, '/profile', {
    user: USER,
    kv: options.kv,
    stores: {
      network: { isOnline: options.online ?? true },
      progress: {},
      questions: { questionCounts: { english: 1204 }, totalQuestions: 1204 },
      sync: { pendingCount: 0, failedCount: 0, ...options.sync },
    },
    prepare: (bridge) => {
      bridge.command('plugin:app|version', () => '1.0.0');
      bridge.operation('progress', 'refresh', () => null);
      bridge.operation('sync', 'refreshCounts', () => null);
      bridge.operation('sync', 'removeFailedItems', () => null);
    },
  });
  await flushPromises();
  return screen;
}

const text = (s: Screen, hook: string) => s.wrapper.find(`[data-test=${hook}]`).text();

describe('profile screen', () => {
  it('shows a nameless new student, their exam and the device bank after refreshing', async () => {
    const s = await open();
    expect(text(s, 'profile-name')).toBe('Student');
    expect(text(s, 'profile-initials')).toBe('S');
    expect(text(s, 'badges-earned')).toBe('0 earned');
    expect(s.wrapper.findAll('[data-test^=badge-progress]').map((t) => t.text())).toEqual([
      'Locked, progress 0 / 1',
      'Locked, progress 0 / 3',
      'Locked, progress 0 / 7',
    ]);
    expect(s.wrapper.text()).toContain('7 June 2027');
    expect(s.wrapper.text()).toContain('280 / 400');
    expect(text(s, 'bank-state')).toBe('Ready');
    expect(text(s, 'bank-english')).toContain('1,204 Qs');
    expect(text(s, 'bank-physics')).toContain('Will download soon');
    expect(text(s, 'bank-total')).toBe('1,204 questions on this device · Last synced never');
    expect(s.bridge.callsOf('progress', 'refresh')).toHaveLength(1);
    expect(s.bridge.callsOf('sync', 'refreshCounts')).toHaveLength(1);
    expect(text(s, 'version')).toBe('Kestrel v1.0.0');

    await s.wrapper.find('[data-test=badges-toggle]').trigger('click');
    expect(
      s.wrapper.findAll('[data-test^=badge-]').filter((b) => b.element.tagName === 'LI'),
    ).toHaveLength(10);
    expect(text(s, 'badges-toggle')).toBe('Show less');
  });

  it('names the queued items and lets the student drop the failing ones', async () => {
    const s = await open({ sync: { pendingCount: 3, failedCount: 2 } });
    expect(text(s, 'outbox-pending')).toContain('3 items waiting to sync');
    await s.wrapper.find('[data-test=outbox-discard]').trigger('click');
    expect(text(s, 'outbox-discard')).toBe('Discard 2 that keep failing');
    expect(s.bridge.callsOf('sync', 'removeFailedItems')).toHaveLength(1);
  });

  it('warns offline about unsynced items and logs out remotely, closing the modal after', async () => {
    const s = await open({ online: false, sync: { pendingCount: 7 } });
    const held = s.bridge.heldOperation('auth', 'signOut');
    await s.wrapper.find('[data-test=logout]').trigger('click');
    expect(text(s, 'logout-text')).toBe(
      'You have 7 unsynced items. They stay on this device and sync next time you sign in here.',
    );
    expect(s.wrapper.text()).toContain("You're offline");
    await s.wrapper.find('[data-test=logout-confirm]').trigger('click');
    await flushPromises();
    const confirm = s.wrapper.find('[data-test=logout-confirm]');
    expect(confirm.text()).toBe('Logging out…');
    expect(confirm.attributes('disabled')).toBeDefined();
    expect(s.bridge.callsOf('auth', 'signOut').map((c) => c.args.args)).toEqual([{ remote: true }]);
    held.reject(new Error('bus gone'));
    await flushPromises();
    expect(s.wrapper.find('[data-test=logout-dialog]').exists()).toBe(false);
  });

  it('keeps deletion for online use, shows a failure in the modal, and forgets onboarding on success', async () => {
    const offline = await open({ online: false });
    await offline.wrapper.find('[data-test=delete-account]').trigger('click');
    const button = offline.wrapper.find('[data-test=delete-confirm]');
    expect(button.text()).toBe('Go online first');
    expect(button.attributes('disabled')).toBeDefined();
    offline.wrapper.unmount();
    resetMirrors();

    const s = await open({ kv: { 'kestrel.onboarded': '1' } });
    let fail: Error | null = new Error('');
    s.bridge.operation('auth', 'deleteAccount', () => {
      if (fail) throw fail;
      return null;
    });
    await s.wrapper.find('[data-test=delete-account]').trigger('click');
    await s.wrapper.find('[data-test=delete-confirm]').trigger('click');
    await flushPromises();
    expect(text(s, 'delete-error')).toBe("Couldn't delete your account. Please try again.");
    expect(s.kv.get('kestrel.onboarded')).toBe('1');

    fail = null;
    await s.wrapper.find('[data-test=delete-confirm]').trigger('click');
    await flushPromises();
    expect(s.wrapper.find('[data-test=delete-dialog]').exists()).toBe(false);
    expect(s.kv.has('kestrel.onboarded')).toBe(false);
  });
});
