import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/bridge/errors';
import { closeDialog, openDialog } from '@/shell/dialog';
import { mountScreen, type Screen } from '@/testing/screen';
import BattlePlayView from './BattlePlayView.vue';

const question = (id: string) => ({
  id,
  subject: 'physics',
  topic: null,
  year: 2019,
  difficulty: null,
  body: `Question ${id}?`,
  passage: null,
  options: ['one', 'two', 'three', 'four'],
  correctIndex: 0,
  explanation: null,
  imagePath: null,
});

const accepted = {
  code: 'AB12CD',
  mode: 'duel',
  title: 'Physics Face-off',
  state: 'waiting',
  now: new Date().toISOString(),
};

let screen: Screen | null = null;
beforeEach(() => {
  vi.useFakeTimers({
    toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'],
  });
});
afterEach(() => {
  screen?.wrapper.unmount();
  screen = null;
  if (openDialog.value) closeDialog(false);
  vi.useRealTimers();
});

/** The play screen over a play set ending `leftMs` from now, with `saved` kept from before. */
async function play(leftMs: number, saved: unknown, submit: () => unknown) {
  screen = await mountScreen(BattlePlayView, '/b/ab12cd/play', {
    user: { isLoggedIn: true, hasSetup: true, subjects: ['english', 'physics'] },
    stores: { battles: { list: [], loaded: true, clockOffset: 0 } },
    prepare: (bridge) =>
      bridge
        .operation('battles', 'start', () => ({
          questions: ['q1', 'q2', 'q3'].map(question),
          deadline: Date.now() + leftMs,
          timeLimit: 300,
        }))
        .operation('battles', 'saved', () => saved)
        .operation('battles', 'save', () => null)
        .operation('battles', 'submit', submit)
        .operation('battles', 'load', () => accepted),
  });
  await flushPromises();
  return screen;
}

const offline = () => {
  throw new ApiError(0, 'Network unreachable');
};

describe('BattlePlayView', () => {
  it('brings back the saved answers and question after a restart, the index cut to the last', async () => {
    const s = await play(300_000, { answers: { q2: 2 }, idx: 7 }, () => accepted);
    expect(s.wrapper.get('.meta').text()).toContain('3 / 3');
    expect(s.wrapper.get('[aria-label="All questions"]').text()).toBe('1/3');
    await s.wrapper.get('[data-test="option-B"]').trigger('click');
    const saves = s.bridge.callsOf('battles', 'save');
    expect(saves.at(-1)?.args.args).toEqual({
      code: 'AB12CD',
      play: { answers: { q2: 2, q3: 1 }, idx: 2 },
    });
  });

  it('a submit by the button that fails says so, keeps the answers, and offers to try again', async () => {
    let fail = true;
    const s = await play(300_000, { answers: { q1: 0 }, idx: 2 }, () =>
      fail ? offline() : accepted,
    );
    await s.wrapper.get('[data-test="open-submit"]').trigger('click');
    await s.wrapper.get('[data-test="submit"]').trigger('click');
    await flushPromises();
    expect(openDialog.value).toMatchObject({
      title: 'Not submitted yet',
      message: 'Network unreachable Your answers are saved on this computer.',
      confirmText: 'Try again',
      cancelText: 'Not now',
    });
    expect(s.bridge.callsOf('battles', 'clearSaved')).toHaveLength(0);
    closeDialog(false);
    await flushPromises();
    // "Not now": nothing retries a submit the student made until they ask.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.bridge.callsOf('battles', 'submit')).toHaveLength(1);

    await s.wrapper.get('[data-test="submit"]').trigger('click');
    await flushPromises();
    expect(openDialog.value?.title).toBe('Not submitted yet');
    fail = false;
    closeDialog(true);
    await flushPromises();
    expect(s.router.currentRoute.value.path).toBe('/b/AB12CD');
    const sent = s.bridge.callsOf('battles', 'submit').map((c) => c.args.args);
    expect(sent).toEqual([
      { code: 'AB12CD', answers: { q1: 0 } },
      { code: 'AB12CD', answers: { q1: 0 } },
      { code: 'AB12CD', answers: { q1: 0 } },
    ]);
  });

  it('at 0:00 with the network down the answers go by themselves every 3 seconds until taken', async () => {
    let failures = 2;
    const s = await play(1_000, { answers: { q1: 3, q3: 1 }, idx: 0 }, () =>
      failures-- > 0 ? offline() : accepted,
    );
    const submits = () => s.bridge.callsOf('battles', 'submit').length;
    // The clock runs out at 1.0 s: tries follow at 4.0 s and 7.0 s.
    await vi.advanceTimersByTimeAsync(1_250);
    expect(submits()).toBe(1);
    expect(s.wrapper.get('[data-test="play-clock"]').text()).toBe('0:00');
    await vi.advanceTimersByTimeAsync(2_650);
    expect(submits()).toBe(1);
    await vi.advanceTimersByTimeAsync(200);
    expect(submits()).toBe(2);
    await vi.advanceTimersByTimeAsync(3_000);
    await flushPromises();
    expect(submits()).toBe(3);
    expect(openDialog.value).toBeNull();
    expect(s.router.currentRoute.value.path).toBe('/b/AB12CD');
    for (const call of s.bridge.callsOf('battles', 'submit'))
      expect(call.args.args).toEqual({ code: 'AB12CD', answers: { q1: 3, q3: 1 } });
    // Taken once: no further tries.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(submits()).toBe(3);
  });
});
