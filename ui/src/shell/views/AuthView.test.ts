import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble, HeldOperation } from '@/testing/bridgeDouble';
import { ApiError } from '@/bridge/errors';
import { resetMirrors } from '@/bridge/mirror';
import { mountScreen, type Screen } from '@/testing/screen';
import AuthView from './AuthView.vue';
import { DATABASE_NOTICE_TITLE } from '../databaseNotice';
import { closeDialog, openDialog } from '../dialog';

// Hooks for end-to-end tests: #signin; buttons [data-test=signin-google] ("Continue with
// Google") and [data-test=signin-cancel] ("Cancel"); [data-test=signin-waiting],
// [data-test=signin-error], [data-test=expired-notice], [data-test=offline-notice],
// [data-test=referral-note].

const RESPONSE = { account: { user: { id: 'u1' } }, is_new: false, opaque: 'kept as is' };

let screen: Screen;
let startSignIn: HeldOperation;

function coreOperations(bridge: BridgeDouble) {
  startSignIn = bridge.heldOperation('auth', 'startSignIn');
  bridge.operation('auth', 'cancelBrowserSignIn', () => {
    startSignIn.reject(new Error('Sign-in was cancelled.'));
    return null;
  });
  for (const [target, op] of [
    ['progress', 'refresh'],
    ['questions', 'refreshStats'],
    ['sync', 'syncNow'],
  ] as const) {
    bridge.operation(target, op, () => null);
  }
}

/** completeSignIn answers `result` and signs the student in, as the core does. */
function completing(bridge: BridgeDouble, result: Record<string, unknown>, hasSetup: boolean) {
  bridge.operation('auth', 'completeSignIn', () => {
    bridge.setState('user', { isLoggedIn: true, hasSetup, status: 'ready' });
    return result;
  });
}

async function open(
  path = '/auth',
  options: { online?: boolean; kv?: Record<string, string> } = {},
): Promise<Screen> {
  screen = await mountScreen(AuthView, path, {
    user: { isLoggedIn: false, status: 'signedOut' },
    stores: { network: { isOnline: options.online ?? true } },
    kv: options.kv,
    prepare: coreOperations,
  });
  await flushPromises();
  return screen;
}

beforeEach(() => {
  resetMirrors();
});

let unmounted = false;

afterEach(() => {
  if (!unmounted) screen.wrapper.unmount();
  unmounted = false;
});

const w = () => screen.wrapper;
const googleButton = () => w().find('[data-test="signin-google"]');
const has = (hook: string) => w().find(`[data-test="${hook}"]`).exists();

async function pressContinue() {
  await googleButton().trigger('click');
  await flushPromises();
}

describe('sign-in screen', () => {
  it('shows the brand, heading and legal links to the public site', async () => {
    await open();
    expect(w().find('#signin h1').text()).toBe('Your personal JAMB tutor');
    expect(w().find('.brand svg').attributes('width')).toBe('40');
    const links = w().findAll('.legal a');
    expect(links.map((a) => [a.text(), a.attributes('target')])).toEqual([
      ['Terms', '_blank'],
      ['Privacy Policy', '_blank'],
    ]);
    expect(links[0]!.attributes('href')).toMatch(/^https?:\/\/[^/]+\/terms$/);
    expect(links[1]!.attributes('href')).toMatch(/^https?:\/\/[^/]+\/privacy$/);
    expect(w().find('.legal').text()).toContain('By continuing you agree to our');
  });

  it.each([
    ['/auth?reason=expired', true],
    ['/auth?reason=other', false],
    ['/auth', false],
  ])('expired notice for %s: %s', async (path, shown) => {
    await open(path);
    expect(has('expired-notice')).toBe(shown);
    if (shown) {
      expect(w().find('[data-test="expired-notice"]').text()).toBe(
        'Your session ended. Please sign in again.',
      );
    }
  });

  it('disables sign-in while offline and enables it when the connection returns', async () => {
    await open('/auth', { online: false });
    expect(w().find('[data-test="offline-notice"]').text()).toBe(
      "You're offline. Connect to the internet to sign in.",
    );
    expect(googleButton().attributes('disabled')).toBeDefined();
    screen.bridge.setState('network', { isOnline: true });
    await flushPromises();
    expect(has('offline-notice')).toBe(false);
    expect(googleButton().attributes('disabled')).toBeUndefined();
  });

  it.each([
    ['present', { 'kestrel.ref': 'FRIEND1' }, true],
    ['absent', {}, false],
  ])('referral note when a code is %s', async (_label, kv, shown) => {
    await open('/auth', { kv });
    expect(has('referral-note')).toBe(shown);
    if (shown) {
      expect(w().find('[data-test="referral-note"]').text()).toBe(
        "A friend invited you — you'll both benefit when you finish your first exam.",
      );
    }
  });

  it('waits for the browser, and Cancel ends it silently', async () => {
    await open();
    await pressContinue();
    const waiting = w().find('[data-test="signin-waiting"]');
    expect(waiting.text()).toContain('Finish signing in with Google in your browser.');
    expect(waiting.text()).toContain('Kestrel will continue here automatically.');
    expect(googleButton().exists()).toBe(false);

    await w().find('[data-test="signin-cancel"]').trigger('click');
    await flushPromises();
    expect(screen.bridge.callsOf('auth', 'cancelBrowserSignIn')).toHaveLength(1);
    expect(has('signin-waiting')).toBe(false);
    expect(has('signin-error')).toBe(false);
    expect(googleButton().attributes('disabled')).toBeUndefined();
    expect(screen.router.currentRoute.value.name).toBe('auth');
  });

  it.each([
    ['its own text', new ApiError(0, 'You appear to be offline.'), 'You appear to be offline.'],
    ['the fallback text', new Error(''), 'Sign-in failed. Please try again.'],
    ['nothing for a cancellation', new Error('Browser sign-in CANCELLED by user'), null],
  ])('a failed sign-in shows %s', async (_label, failure, shown) => {
    await open();
    await pressContinue();
    startSignIn.reject(failure);
    await flushPromises();
    const box = w().find('[data-test="signin-error"]');
    expect(box.exists() ? box.text() : null).toBe(shown);
    if (shown) expect(box.attributes('role')).toBe('alert');
    expect(screen.kv.has('kestrel.onboarded')).toBe(false);
  });

  it('clears an old error when the student tries again', async () => {
    await open();
    await pressContinue();
    startSignIn.reject(new Error('Google sign-in failed. Please try again.'));
    await flushPromises();
    expect(has('signin-error')).toBe(true);
    await pressContinue();
    expect(has('signin-error')).toBe(false);
  });

  it.each([
    [
      'a new account, even with a redirect',
      true,
      ['english'],
      '/auth?redirect=/practice',
      '/setup',
    ],
    ['an account without subjects', false, [], '/auth', '/setup'],
    ['a returning student with a redirect', false, ['english'], '/auth?redirect=/plan', '/plan'],
    ['a redirect that is no in-app path', false, ['english'], '/auth?redirect=plan', '/home'],
    ['a redirect to another host', false, ['english'], '/auth?redirect=//evil.test/x', '/home'],
  ])('a completed sign-in of %s', async (_label, isNew, subjects, path, target) => {
    await open(path);
    completing(
      screen.bridge,
      { isNew, account: { user: { id: 'u1' }, setup: { subjects } } },
      subjects.length > 0,
    );
    await pressContinue();
    startSignIn.resolve(RESPONSE);
    await vi.waitFor(() => expect(screen.router.currentRoute.value.path).toBe(target));
  });

  it('finishes the road: response unchanged, onboarding marked, stores refreshed, sync started', async () => {
    await open();
    completing(screen.bridge, { isNew: false, account: { setup: { subjects: ['a'] } } }, true);
    const order: string[] = [];
    for (const [target, op] of [
      ['progress', 'refresh'],
      ['questions', 'refreshStats'],
      ['sync', 'syncNow'],
    ] as const) {
      screen.bridge.operation(target, op, () => {
        order.push(`${target}.${op}`);
        return null;
      });
    }
    await pressContinue();
    startSignIn.resolve(RESPONSE);
    await vi.waitFor(() => expect(screen.router.currentRoute.value.name).toBe('dashboard'));
    expect(screen.bridge.callsOf('auth', 'completeSignIn')[0]!.args.args).toEqual({
      response: RESPONSE,
    });
    expect(screen.kv.get('kestrel.onboarded')).toBe('1');
    expect(order).toEqual(['progress.refresh', 'questions.refreshStats', 'sync.syncNow']);
  });

  it('still goes on when a statistics refresh fails after signing in', async () => {
    await open();
    completing(screen.bridge, { isNew: false, account: { setup: { subjects: ['a'] } } }, true);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    screen.bridge.operation('progress', 'refresh', () => {
      throw new Error('no progress store');
    });
    await pressContinue();
    startSignIn.resolve(RESPONSE);
    await vi.waitFor(() => expect(screen.router.currentRoute.value.name).toBe('dashboard'));
    expect(has('signin-error')).toBe(false);
    expect(errors).toHaveBeenCalledWith('[signin]', expect.any(Error));
  });

  it('tells the student when signing in replaced a damaged database, without its engine text', async () => {
    await open();
    completing(screen.bridge, { isNew: false, account: { setup: { subjects: ['a'] } } }, true);
    screen.bridge.operation('db', 'takeNotice', () => ({ kept: 1, lostSome: false }));
    await pressContinue();
    startSignIn.resolve(RESPONSE);
    await vi.waitFor(() => expect(openDialog.value?.title).toBe(DATABASE_NOTICE_TITLE));
    expect(openDialog.value?.message).toContain('will download again');
    expect(openDialog.value?.message).not.toMatch(/malformed|disk image|sqlite/i);
    expect(has('signin-error')).toBe(false);
    closeDialog(true);
  });

  it('ends a waiting sign-in when the screen is left', async () => {
    await open();
    await pressContinue();
    screen.wrapper.unmount();
    unmounted = true;
    await flushPromises();
    expect(screen.bridge.callsOf('auth', 'cancelBrowserSignIn')).toHaveLength(1);
  });
});
