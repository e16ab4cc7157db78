import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import { mountScreen, setWindowWidth, type Screen } from '@/testing/screen';
import OnboardingView from './OnboardingView.vue';

// Hooks for end-to-end tests: #onboarding (class "wide" or "narrow"); its buttons by their
// visible text: "Next", "Skip", "Get Started"; dots are .dot buttons with aria-current="step".

let screen: Screen;

beforeEach(() => {
  resetMirrors();
});

afterEach(() => {
  screen.wrapper.unmount();
  setWindowWidth(1024);
});

async function open(width: number) {
  setWindowWidth(width);
  screen = await mountScreen(OnboardingView, '/onboarding');
  await flushPromises();
}

const w = () => screen.wrapper;
const buttonTexts = () =>
  w()
    .findAll('.actions button')
    .map((b) => b.text());
const slideTitles = () =>
  w()
    .findAll('.slide-title')
    .map((t) => t.text());
const button = (text: string) =>
  w()
    .findAll('button')
    .find((b) => b.text() === text)!;

describe('onboarding, narrow window', () => {
  it('steps through the slides with Next and marks the current dot', async () => {
    await open(1023);
    expect(w().find('#onboarding').classes()).toContain('narrow');
    expect(slideTitles()).toEqual(['Ace JAMB First Attempt']);
    expect(buttonTexts()).toEqual(['Skip', 'Next']);

    await button('Next').trigger('click');
    expect(slideTitles()).toEqual(['Your Personal AI Tutor']);
    const dots = w().findAll('.dot');
    expect(dots.map((d) => d.attributes('aria-current') ?? null)).toEqual([null, 'step', null]);

    await button('Next').trigger('click');
    expect(slideTitles()).toEqual(['Study Smart, Not Hard']);
    expect(buttonTexts()).toEqual(['Get Started']);
  });

  it('shows the slide of a clicked dot', async () => {
    await open(800);
    await w().findAll('.dot')[2]!.trigger('click');
    expect(slideTitles()).toEqual(['Study Smart, Not Hard']);
    await w().findAll('.dot')[0]!.trigger('click');
    expect(slideTitles()).toEqual(['Ace JAMB First Attempt']);
    expect(buttonTexts()).toEqual(['Skip', 'Next']);
  });

  it('skips to sign-in without remembering the onboarding', async () => {
    await open(960);
    await button('Skip').trigger('click');
    await flushPromises();
    expect(screen.router.currentRoute.value.name).toBe('auth');
    expect(screen.kv.has('kestrel.onboarded')).toBe(false);
  });

  it('remembers the onboarding on Get Started', async () => {
    await open(960);
    await w().findAll('.dot')[2]!.trigger('click');
    await button('Get Started').trigger('click');
    await flushPromises();
    expect(screen.kv.get('kestrel.onboarded')).toBe('1');
    expect(screen.router.currentRoute.value.name).toBe('auth');
  });
});

describe('onboarding, wide window', () => {
  it('shows all three slides side by side with one Get Started', async () => {
    await open(1024);
    expect(w().find('#onboarding').classes()).toContain('wide');
    expect(slideTitles()).toEqual([
      'Ace JAMB First Attempt',
      'Your Personal AI Tutor',
      'Study Smart, Not Hard',
    ]);
    expect(
      w()
        .findAll('.slide')
        .map((s) => s.classes().includes('emphasised')),
    ).toEqual([true, false, false]);
    expect(w().findAll('.dot')).toHaveLength(0);
    expect(buttonTexts()).toEqual(['Get Started']);
    expect(w().find('.brand svg').attributes('width')).toBe('36');
    await button('Get Started').trigger('click');
    await flushPromises();
    expect(screen.kv.get('kestrel.onboarded')).toBe('1');
  });

  it('switches layout live when the window crosses 1024 px', async () => {
    await open(1200);
    expect(w().findAll('.slide')).toHaveLength(3);
    setWindowWidth(1000);
    await flushPromises();
    expect(w().findAll('.slide')).toHaveLength(1);
    expect(buttonTexts()).toEqual(['Skip', 'Next']);
    setWindowWidth(1024);
    await flushPromises();
    expect(w().findAll('.slide')).toHaveLength(3);
  });
});
