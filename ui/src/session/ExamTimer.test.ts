import { mount } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatCountdown, secondsLeft, timerLook } from './countdown';
import ExamTimer from './ExamTimer.vue';

const START = Date.parse('2026-06-01T09:00:00.000Z');

describe('countdown text and look', () => {
  it.each([
    [7200, '2:00:00'],
    [3600, '1:00:00'],
    [3599, '59:59'],
    [61, '01:01'],
    [9, '00:09'],
    [0, '00:00'],
    [36005, '10:00:05'],
  ])('%i seconds read %s', (s, text) => {
    expect(formatCountdown(s)).toBe(text);
  });

  it('rounds part seconds up and never goes below zero', () => {
    expect(secondsLeft(START + 1001, START)).toBe(2);
    expect(secondsLeft(START + 1000, START)).toBe(1);
    expect(secondsLeft(START - 5000, START)).toBe(0);
  });

  it.each([
    [301, 'normal'],
    [300, 'warning'],
    [61, 'warning'],
    [60, 'danger'],
    [0, 'danger'],
  ])('%i seconds look %s', (s, look) => {
    expect(timerLook(s)).toBe(look);
  });
});

describe('ExamTimer', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(START);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function mountTimer(secondsToGo: number) {
    return mount(ExamTimer, { props: { deadline: START + secondsToGo * 1000 } });
  }

  it('reads 2:00:00 at the start of a mock and 59:59 an hour and a second later', async () => {
    const timer = mountTimer(7200);
    await vi.advanceTimersByTimeAsync(0);
    expect(timer.text()).toBe('2:00:00');
    await vi.advanceTimersByTimeAsync(3601_000);
    expect(timer.text()).toBe('59:59');
    expect(timer.find('.exam-timer').classes()).toContain('normal');
    timer.unmount();
  });

  it('warns of five minutes at once when coming back with 4:40 left, then of one minute', async () => {
    const timer = mountTimer(280);
    await vi.advanceTimersByTimeAsync(0);
    expect(timer.emitted('warning')).toEqual([[300]]);
    await vi.advanceTimersByTimeAsync(219_000); // 61 s left
    expect(timer.emitted('warning')).toEqual([[300]]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(timer.emitted('warning')).toEqual([[300], [60]]);
    timer.unmount();
  });

  it('skips the five-minute warning when coming back with 4:00 left', async () => {
    const timer = mountTimer(240);
    await vi.advanceTimersByTimeAsync(179_000); // 61 s left
    expect(timer.emitted('warning')).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1000);
    expect(timer.emitted('warning')).toEqual([[60]]);
    timer.unmount();
  });

  it('gives each warning once on a full run, and expires once at zero', async () => {
    const timer = mountTimer(400);
    await vi.advanceTimersByTimeAsync(410_000);
    expect(timer.emitted('warning')).toEqual([[300], [60]]);
    expect(timer.emitted('expire')).toHaveLength(1);
    expect(timer.text()).toBe('00:00');
    expect(vi.getTimerCount()).toBe(0); // it stopped ticking
    timer.unmount();
  });

  it('misses a warning whose window passed while the window was hidden', async () => {
    const timer = mountTimer(320);
    await vi.advanceTimersByTimeAsync(0);
    // Timers throttled in a hidden window: the clock moves on without a tick.
    vi.setSystemTime(START + 280_000); // 40 s left
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(timer.text()).toBe('00:40');
    expect(timer.find('.exam-timer').classes()).toContain('danger');
    expect(timer.emitted('warning')).toEqual([[60]]);
    timer.unmount();
  });

  it('expires at once for a deadline already gone', async () => {
    const timer = mountTimer(-30);
    await vi.advanceTimersByTimeAsync(5000);
    expect(timer.emitted('expire')).toHaveLength(1);
    expect(timer.emitted('warning')).toBeUndefined();
    timer.unmount();
  });
});
