import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import { mountScreen, type Screen } from '@/testing/screen';
import ForecastCard from './ForecastCard.vue';

// Hooks for end-to-end tests: [data-test=forecast-card], [data-test=forecast-total],
// [data-test=forecast-subject], [data-test=forecast-needed].

const range = (point: number, low: number, high: number) => ({ point, low, high });

const READY = {
  ready: true,
  interval: 80,
  minAnswers: 30,
  total: range(231, 214, 248),
  subjects: [
    { subject: 'english', answers: 120, answersNeeded: 0, score: range(62, 55, 70) },
    { subject: 'mathematics', answers: 80, answersNeeded: 0, score: range(55, 45, 65) },
    { subject: 'physics', answers: 64, answersNeeded: 0, score: range(58, 48, 68) },
    { subject: 'chemistry', answers: 40, answersNeeded: 0, score: range(56, 44, 67) },
  ],
};

let screen: Screen | null = null;
afterEach(() => {
  screen?.wrapper.unmount();
  screen = null;
  resetMirrors();
  vi.restoreAllMocks();
});

async function open(answer: () => unknown) {
  screen = await mountScreen(ForecastCard, '/home', {
    user: { isLoggedIn: true, hasSetup: true, userId: 'u1', subjects: ['english'] },
    prepare: (bridge) => bridge.operation('forecast', 'estimate', answer),
  });
  await flushPromises();
  return screen;
}

describe('score forecast card', () => {
  it('shows the forecast with its range per subject and in total, labelled as an estimate', async () => {
    const s = await open(() => READY);
    expect(s.wrapper.find('[data-test=forecast-total]').text()).toBe(
      'If you sat the UTME today: 231 (214–248)',
    );
    const rows = s.wrapper.findAll('[data-test=forecast-subject]').map((r) => r.text());
    expect(rows).toEqual([
      'English Language62 (55–70)',
      'Mathematics55 (45–65)',
      'Physics58 (48–68)',
      'Chemistry56 (44–67)',
    ]);
    expect(s.wrapper.text()).toContain('estimate from your practice answers');
    expect(s.wrapper.text()).toContain('8 times in 10');
    expect(s.wrapper.find('[data-test=forecast-needed]').exists()).toBe(false);
  });

  it('says how many more answers each short subject needs before it forecasts', async () => {
    const s = await open(() => ({
      ...READY,
      ready: false,
      total: null,
      subjects: [
        { subject: 'english', answers: 40, answersNeeded: 0, score: null },
        { subject: 'physics', answers: 7, answersNeeded: 23, score: null },
        { subject: 'chemistry', answers: 29, answersNeeded: 1, score: null },
      ],
    }));
    expect(s.wrapper.findAll('[data-test=forecast-needed]').map((r) => r.text())).toEqual([
      'Answer 23 more Physics questions to see your forecast',
      'Answer 1 more Chemistry question to see your forecast',
    ]);
    expect(s.wrapper.find('[data-test=forecast-total]').exists()).toBe(false);
    expect(s.wrapper.text()).toContain('at least 30');
  });

  it('says so when the forecast cannot be worked out', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const s = await open(() => {
      throw new Error('database is closed');
    });
    expect(s.wrapper.text()).toContain("Couldn't work out your forecast just now.");
  });
});
