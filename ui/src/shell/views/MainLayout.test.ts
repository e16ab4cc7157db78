import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defineComponent, h } from 'vue';
import { RouterView } from 'vue-router';
import { resetMirrors } from '@/bridge/mirror';
import { nameParts } from '../layoutTabs';
import { mountScreen, setWindowWidth, type Screen } from '@/testing/screen';

// Hooks for end-to-end tests: #main-layout (class "wide" with a sidebar, "narrow" with a
// bottom bar); tabs [data-test=tab-{home|practice|plan|community|library|profile}];
// [data-test=sidebar-profile]; the banner [data-test=sync-banner] and [data-test=use-data].

const RouterHost = defineComponent({ render: () => h(RouterView) });
const SIGNED_IN = {
  isLoggedIn: true,
  hasSetup: true,
  status: 'ready',
  profile: { id: 'u1', name: 'Ada Obi Nwosu', email: 'ada@example.test' },
};

let screen: Screen;

beforeEach(() => {
  resetMirrors();
});

afterEach(() => {
  screen.wrapper.unmount();
  setWindowWidth(1024);
});

async function open(
  path: string,
  width: number,
  stores: Record<string, Record<string, unknown>> = {},
  user: Record<string, unknown> = SIGNED_IN,
) {
  setWindowWidth(width);
  screen = await mountScreen(RouterHost, path, {
    user,
    stores,
    prepare: (bridge) => bridge.operation('sync', 'syncNow', () => null),
  });
  await flushPromises();
}

const w = () => screen.wrapper;
const labels = (bar: string) =>
  w()
    .findAll(`${bar} a`)
    .map((a) => a.text().replace(/\d+|9\+/, ''));
const activeTabs = () =>
  w()
    .findAll('[aria-current="page"]')
    .map((a) => a.attributes('data-test'));
const badges = () =>
  w()
    .findAll('.tab-badge')
    .map((b) => [b.text(), b.attributes('aria-label')]);
const banner = () => w().find('[data-test="sync-banner"]');

describe('main layout', () => {
  it('shows a sidebar with six tabs, the brand and the student from 1024 px', async () => {
    await open('/home', 1024);
    expect(w().find('#main-layout').classes()).toContain('wide');
    expect(w().find('.bottom-bar').exists()).toBe(false);
    expect(labels('.sidebar-tabs')).toEqual([
      'Home',
      'Practice',
      'Plan',
      'Community',
      'Library',
      'Profile',
    ]);
    expect(w().find('.sidebar-brand svg').attributes('width')).toBe('34');
    const person = w().find('[data-test="sidebar-profile"]');
    expect(person.attributes('href')).toBe('/profile');
    expect(person.find('.avatar').text()).toBe('AO');
    expect(person.find('.person-name').text()).toBe('Ada');
    expect(activeTabs()).toEqual(['tab-home']);
    // The dashboard is a plain placeholder inside the layout for now.
    expect(w().find('.main-screen main').exists()).toBe(true);
  });

  it('shows five tabs at the bottom and no Library below 1024 px, switching live', async () => {
    await open('/practice', 1023);
    expect(w().find('#main-layout').classes()).toContain('narrow');
    expect(w().find('.sidebar').exists()).toBe(false);
    expect(labels('.bottom-bar')).toEqual(['Home', 'Practice', 'Plan', 'Community', 'Profile']);
    expect(activeTabs()).toEqual(['tab-practice']);

    setWindowWidth(1200);
    await flushPromises();
    expect(w().find('.sidebar').exists()).toBe(true);
    expect(w().find('.bottom-bar').exists()).toBe(false);
  });

  it.each([
    ['/words', 'tab-home'],
    ['/battles', 'tab-community'],
    ['/library', 'tab-library'],
  ])('marks the tab of %s', async (path, tab) => {
    await open(path, 1200);
    expect(activeTabs()).toEqual([tab]);
  });

  it('follows tab clicks', async () => {
    await open('/home', 960);
    await w().find('[data-test="tab-plan"]').trigger('click');
    await flushPromises();
    expect(screen.router.currentRoute.value.path).toBe('/plan');
    expect(activeTabs()).toEqual(['tab-plan']);
  });
});

describe('community badge', () => {
  it.each([
    [12, 1200, [['9+', '12 new study proof']]],
    [9, 960, [['9', '9 new study proof']]],
    [0, 1200, []],
  ])('%i groups with unseen stories', async (count, width, shown) => {
    await open('/home', width, { stories: { unseenCount: count } });
    expect(badges()).toEqual(shown);
  });

  it('is hidden on the community screens and 0 without a stories store', async () => {
    await open('/battles', 1200, { stories: { unseenCount: 4 } });
    expect(badges()).toEqual([]);
    await w().find('[data-test="tab-home"]').trigger('click');
    await flushPromises();
    expect(badges()).toEqual([['4', '4 new study proof']]);
    screen.wrapper.unmount();

    await open('/home', 1200);
    expect(badges()).toEqual([]);
  });
});

describe('sync banner', () => {
  const downloading = { phase: 'downloading', isSyncing: true, percent: 42, estimatedMB: 3 };
  const onWifi = { waitingForWifi: true, pendingDownload: 12345, estimatedMB: 12 };

  it.each([
    ['downloading', downloading, 'Downloading questions for offline use… 42% · about 3 MB left'],
    ['held for Wi-Fi', onWifi, '12,345 questions waiting for Wi-Fi (about 12 MB)'],
    [
      'downloading while also held',
      { ...onWifi, ...downloading },
      'Downloading questions for offline use… 42% · about 3 MB left',
    ],
    ['downloading phase after the run', { ...downloading, isSyncing: false }, null],
    ['idle', { phase: 'complete', isSyncing: false }, null],
  ])('%s', async (_label, sync, text) => {
    await open('/home', 1200, { sync });
    expect(banner().exists() ? banner().find('span').text() : null).toBe(text);
    expect(w().find('[data-test="use-data"]').exists()).toBe(text?.includes('Wi-Fi') === true);
  });

  it('follows the sync store and downloads over data on request', async () => {
    await open('/home', 960, { sync: { phase: 'idle', isSyncing: false } });
    expect(banner().exists()).toBe(false);
    screen.bridge.setState('sync', { ...onWifi });
    await flushPromises();
    await w().find('[data-test="use-data"]').trigger('click');
    expect(screen.bridge.callsOf('sync', 'syncNow').map((c) => c.args.args)).toEqual([
      { force: true },
    ]);
    screen.bridge.setState('sync', { ...downloading, percent: 7 });
    await flushPromises();
    expect(banner().text()).toContain('7% · about 3 MB left');
    screen.bridge.setState('sync', { phase: 'complete', isSyncing: false });
    await flushPromises();
    expect(banner().exists()).toBe(false);
  });
});

describe('name and initials', () => {
  it.each([
    ['Ada Obi Nwosu', 'Ada', 'AO'],
    ['chidi', 'chidi', 'C'],
    ['', 'Student', 'S'],
    [null, 'Student', 'S'],
    ['  Ngozi Eze ', 'Ngozi', 'NE'],
    ['émeka okafor', 'émeka', 'ÉO'],
  ])('%j shows %s with %s', (name, first, initials) => {
    expect(nameParts(name)).toEqual({ first, initials });
  });
});
