import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import { mountScreen, type Screen } from '@/testing/screen';
import SplashView from './SplashView.vue';

// Hook for end-to-end tests: #splash; it hands over to #onboarding or #signin at 1400 ms.

let screen: Screen | undefined;

beforeEach(() => {
  resetMirrors();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  screen?.wrapper.unmount();
  screen = undefined;
  vi.useRealTimers();
});

const shown = (selector: string) => screen!.wrapper.find(selector).exists();
const at = async (ms: number) => vi.advanceTimersByTimeAsync(ms);

describe('splash screen', () => {
  it('shows the brand, the tagline and the spinner at their moments', async () => {
    screen = await mountScreen(SplashView, '/');
    expect(screen.wrapper.find('#splash').exists()).toBe(true);
    const moments: [number, boolean, boolean, boolean][] = [
      [99, false, false, false],
      [1, true, false, false],
      [349, true, false, false],
      [1, true, true, false],
      [349, true, true, false],
      [1, true, true, true],
    ];
    for (const [step, brand, tagline, spinner] of moments) {
      await at(step);
      expect([shown('.brand'), shown('.tagline'), shown('.splash-spinner')]).toEqual([
        brand,
        tagline,
        spinner,
      ]);
    }
    expect(screen.wrapper.find('.tagline').text()).toBe('Your path to 300+');
    expect(screen.wrapper.find('.brand svg').attributes('width')).toBe('64');
  });

  it.each([
    ['not onboarded', {}, '/onboarding'],
    ['onboarded', { 'kestrel.onboarded': '1' }, '/auth'],
    ['a marker other than "1"', { 'kestrel.onboarded': 'yes' }, '/onboarding'],
  ])('hands over at 1400 ms when %s', async (_label, kv, target) => {
    screen = await mountScreen(SplashView, '/', { kv });
    await at(1399);
    expect(screen.router.currentRoute.value.path).toBe('/');
    await at(1);
    await vi.waitFor(() => expect(screen!.router.currentRoute.value.path).toBe(target));
  });

  it('counts an unreadable store as not onboarded', async () => {
    screen = await mountScreen(SplashView, '/', {
      prepare: (bridge) =>
        bridge.operation('kv', 'read', () => {
          throw new Error('device.db is locked');
        }),
    });
    await at(1400);
    await vi.waitFor(() => expect(screen!.router.currentRoute.value.path).toBe('/onboarding'));
  });

  it('does not navigate after the screen is gone', async () => {
    screen = await mountScreen(SplashView, '/');
    await at(500);
    screen.wrapper.unmount();
    await at(2000);
    expect(screen.router.currentRoute.value.path).toBe('/');
    screen = undefined;
  });
});
