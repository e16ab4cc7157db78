import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import { mountScreen, type Screen } from '@/testing/screen';
import SetupView from './SetupView.vue';

// Hooks for end-to-end tests: #setup; subject tiles [data-test=subject-{id}] (aria-pressed);
// [data-test=exam-date] (a group of three lists, [data-test=exam-day], [data-test=exam-month]
// (1–12) and [data-test=exam-year]); [data-test=target-slider]; the main button
// [data-test=setup-next] reads "Continue" and then "Start Preparing", and
// [data-test=setup-blocked] says why it is disabled; [data-test=setup-back].

// 09:00 local time on 10 March 2026.
const NOW = new Date(2026, 2, 10, 9, 0, 0);
const SIGNED_IN = { isLoggedIn: true, hasSetup: false, status: 'ready' };

let screen: Screen;
let order: string[];

beforeEach(() => {
  resetMirrors();
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  order = [];
});

afterEach(() => {
  screen.wrapper.unmount();
  vi.useRealTimers();
});

async function open(user: Record<string, unknown> = {}) {
  screen = await mountScreen(SetupView, '/setup', {
    user: { ...SIGNED_IN, ...user },
    prepare: (bridge) => {
      bridge.operation('user', 'saveSetup', () => {
        order.push('saveSetup');
        bridge.patchState('user', { hasSetup: true });
        return null;
      });
      bridge.operation('sync', 'syncNow', () => {
        order.push('syncNow');
        return null;
      });
    },
  });
  await flushPromises();
}

const w = () => screen.wrapper;
const tile = (id: string) => w().find(`[data-test="subject-${id}"]`);
const next = () => w().find('[data-test="setup-next"]');
const chosen = () =>
  w()
    .findAll('.tile')
    .filter((t) => t.attributes('aria-pressed') === 'true')
    .map((t) => t.attributes('data-test')!.replace('subject-', ''));

async function pick(...ids: string[]) {
  for (const id of ids) await tile(id).trigger('click');
}

async function setInput(selector: string, value: string) {
  const input = w().find(selector);
  await input.setValue(value);
  await flushPromises();
}

/** Chooses day, month and year ("" leaves a list unchosen). */
async function chooseDate(day: string, month: string, year: string) {
  await setInput('[data-test="exam-day"]', day);
  await setInput('[data-test="exam-month"]', month);
  await setInput('[data-test="exam-year"]', year);
}

const shownDate = () =>
  (['day', 'month', 'year'] as const).map(
    (part) => (w().find(`[data-test="exam-${part}"]`).element as HTMLSelectElement).value,
  );
const blocked = () => w().find('[data-test="setup-blocked"]').text();

async function toStep3() {
  await pick('physics', 'chemistry', 'biology');
  await next().trigger('submit');
  await chooseDate('1', '6', '2026');
  await next().trigger('submit');
}

describe('setup, step 1: subjects', () => {
  it('starts with English locked in and needs exactly four subjects', async () => {
    await open();
    expect(w().find('h1').text()).toBe('Pick Your Subjects');
    expect(w().text()).toContain('English is compulsory. Select 3 more subjects for your course.');
    expect(chosen()).toEqual(['english']);
    expect(tile('english').text()).toContain('Required');
    expect(tile('english').find('.tile-required svg').exists()).toBe(true);
    expect(w().find('.count').text()).toBe('1 / 4 subjects selected');
    expect(next().text()).toBe('Continue');
    expect(next().attributes('disabled')).toBeDefined();
    expect(w().find('[data-test="setup-back"]').exists()).toBe(false);

    await tile('english').trigger('click');
    expect(chosen()).toEqual(['english']);

    await pick('physics', 'chemistry', 'biology');
    expect(w().find('.count').text()).toBe('4 / 4 subjects selected');
    expect(w().find('.count svg').exists()).toBe(true);
    expect(next().attributes('disabled')).toBeUndefined();
  });

  it('never lets a fifth subject in', async () => {
    await open();
    await pick('physics', 'chemistry', 'biology');
    expect(tile('economics').attributes('disabled')).toBeDefined();
    await tile('economics').trigger('click');
    expect(chosen()).toEqual(['english', 'physics', 'chemistry', 'biology']);

    await pick('chemistry');
    expect(tile('economics').attributes('disabled')).toBeUndefined();
    await pick('economics');
    expect(chosen()).toEqual(['english', 'physics', 'biology', 'economics']);
  });

  it('shows the tiles in the order of the subjects table with their short names', async () => {
    await open();
    expect(
      w()
        .findAll('.tile-name')
        .map((n) => n.text()),
    ).toEqual([
      'English',
      'Maths',
      'Physics',
      'Chemistry',
      'Biology',
      'Economics',
      'Govt',
      'Literature',
      'Commerce',
      'Accounts',
      'Geography',
      'CRS',
      'IRS',
      'Agric',
    ]);
  });
});

describe('setup, step 2: exam date', () => {
  it('asks for the day first, then month and year, and counts whole days from now', async () => {
    await open();
    await pick('physics', 'chemistry', 'biology');
    await next().trigger('submit');
    expect(w().find('h1').text()).toBe("When's Your Exam?");
    const labels = w()
      .findAll('[data-test="exam-date"] label > span')
      .map((l) => l.text());
    expect(labels).toEqual(['Day', 'Month', 'Year']);
    expect(shownDate()).toEqual(['', '', '']);
    expect(next().attributes('disabled')).toBeDefined();
    expect(blocked()).toBe('Choose your exam date.');
    expect(w().find('[data-test="days-chip"]').exists()).toBe(false);
    const years = w()
      .findAll('[data-test="exam-year"] option')
      .map((o) => o.text());
    expect(years).toEqual(['Select', '2026', '2027', '2028', '2029', '2030']);

    const cases: [[string, string, string], string | null, boolean, string][] = [
      [['11', '3', '2026'], '0 days until your exam', true, ''],
      [['9', '4', '2026'], '29 days until your exam', true, ''],
      [['10', '4', '2026'], '30 days until your exam', false, ''],
      [
        ['10', '3', '2026'],
        null,
        false,
        'Your exam date must be tomorrow or later: 11 March 2026 at the earliest.',
      ],
      [['31', '4', '2026'], null, false, 'April 2026 has only 30 days.'],
      [['29', '2', '2027'], null, false, 'February 2027 has only 28 days.'],
      [['29', '2', '2028'], '720 days until your exam', false, ''],
      [['5', '', '2027'], null, false, 'Choose the month of your exam.'],
      [['', '', '2027'], null, false, 'Choose the day and month of your exam.'],
    ];
    for (const [[day, month, year], chip, urgent, reason] of cases) {
      await chooseDate(day, month, year);
      const shown = w().find('[data-test="days-chip"]');
      expect(shown.exists() ? shown.text() : null).toBe(chip);
      if (chip) expect(shown.classes().includes('urgent')).toBe(urgent);
      expect(next().attributes('disabled') === undefined).toBe(chip !== null);
      expect(blocked()).toBe(reason);
    }
  });

  it('keeps the chosen date when going back and forth, and saves it as YYYY-MM-DD', async () => {
    await open();
    await pick('physics', 'chemistry', 'biology');
    await next().trigger('submit');
    await chooseDate('7', '6', '2027');
    await next().trigger('submit');
    await w().find('[data-test="setup-back"]').trigger('click');
    expect(shownDate()).toEqual(['7', '6', '2027']);
    await next().trigger('submit');
    await next().trigger('submit');
    await vi.waitFor(() => expect(screen.router.currentRoute.value.name).toBe('dashboard'));
    expect(screen.bridge.callsOf('user', 'saveSetup')[0]!.args.args).toMatchObject({
      examDate: '2027-06-07',
    });
  });

  it('says why Continue is disabled on the subjects step', async () => {
    await open();
    expect(blocked()).toBe('Choose 3 more subjects.');
    await pick('physics', 'chemistry');
    expect(blocked()).toBe('Choose 1 more subject.');
    await pick('biology');
    expect(blocked()).toBe('');
  });

  it('goes back to the subjects with the choice kept, and marks the dots', async () => {
    await open();
    await pick('physics', 'chemistry', 'biology');
    await next().trigger('submit');
    const dots = w().findAll('.step-dot');
    expect(dots.map((d) => d.classes().includes('marked'))).toEqual([true, true, false]);
    expect(dots[0]!.find('svg').exists()).toBe(true);
    expect(dots[1]!.text()).toBe('2');
    await w().find('[data-test="setup-back"]').trigger('click');
    expect(chosen()).toEqual(['english', 'physics', 'chemistry', 'biology']);
  });

  it('asks again for an exam date that has passed', async () => {
    await open({
      subjects: ['english', 'crs', 'irs', 'government'],
      examDate: '2026-03-10',
      targetScore: 300,
    });
    expect(chosen()).toEqual(['english', 'government', 'crs', 'irs']);
    await next().trigger('submit');
    expect(shownDate()).toEqual(['', '', '']);
    expect(next().attributes('disabled')).toBeDefined();
  });
});

describe('setup, step 3: target', () => {
  it('holds the slider to 180–400 in steps of 5 and highlights the band', async () => {
    await open();
    await toStep3();
    expect(w().find('h1').text()).toBe('Set Your Target');
    const slider = w().find('[data-test="target-slider"]');
    expect([slider.attributes('min'), slider.attributes('max'), slider.attributes('step')]).toEqual(
      ['180', '400', '5'],
    );
    expect(w().find('[data-test="target-value"]').text()).toBe('280');
    expect(w().find('.score-scale').text()).toBe('/ 400');
    expect(w().find('.band.current').text()).toContain('Good');

    for (const [raw, value, band] of [
      ['352', '350', 'Outstanding'],
      ['100', '180', 'Getting Started'],
      ['999', '400', 'Outstanding'],
      ['223', '225', 'Average'],
    ]) {
      await setInput('[data-test="target-slider"]', raw!);
      expect(w().find('[data-test="target-value"]').text()).toBe(value);
      expect(
        w()
          .findAll('.band.current')
          .map((b) => b.find('.band-label').text()),
      ).toEqual([band]);
    }
    expect(next().text()).toBe('Start Preparing');
    expect(next().attributes('disabled')).toBeUndefined();
  });

  it('saves the setup, then starts a sync and opens the dashboard', async () => {
    await open();
    await toStep3();
    await setInput('[data-test="target-slider"]', '315');
    await next().trigger('submit');
    await vi.waitFor(() => expect(screen.router.currentRoute.value.name).toBe('dashboard'));
    expect(screen.bridge.callsOf('user', 'saveSetup')[0]!.args.args).toEqual({
      subjects: ['english', 'physics', 'chemistry', 'biology'],
      examDate: '2026-06-01',
      targetScore: 315,
    });
    expect(order).toEqual(['saveSetup', 'syncNow']);
  });

  it('ignores a second press while saving', async () => {
    await open();
    const save = screen.bridge.heldOperation('user', 'saveSetup');
    await toStep3();
    await next().trigger('submit');
    await next().trigger('submit');
    await flushPromises();
    expect(screen.bridge.callsOf('user', 'saveSetup')).toHaveLength(1);
    expect(next().attributes('disabled')).toBeDefined();
    save.resolve(null);
  });

  it('stays on the last step, usable, when the save fails', async () => {
    await open();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    screen.bridge.operation('user', 'saveSetup', () => {
      throw new Error('Database is not open');
    });
    await toStep3();
    await next().trigger('submit');
    await flushPromises();
    expect(screen.router.currentRoute.value.name).toBe('setup');
    expect(w().find('h1').text()).toBe('Set Your Target');
    expect(next().attributes('disabled')).toBeUndefined();
    expect(w().text()).not.toContain('Database is not open');
    expect(screen.bridge.callsOf('sync', 'syncNow')).toHaveLength(0);
  });
});
