// The new student's road in the real window, against the dev server: first
// start, onboarding, sign-in through the (stub) browser and a real second
// launch, setup, the main layout while the bank downloads; then a restart with
// no network, a revoked session, a second sign-in and a sign-out.
// The journeys share one student and run in order: each starts where the one
// before left the app's HOME and the server's data.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchApp } from '../lib/app.js';
import {
  SCREEN_SIZES,
  resizeWindow,
  saveScreenAt,
  saveScreenAtBothSizes,
  saveScreenshot,
} from '../lib/artifacts.js';
import { startDevServerWhenFree } from '../lib/devserver.js';
import { makeTempDir } from '../lib/env.js';
import {
  byText,
  clickButton,
  core,
  coreState,
  invoke,
  location,
  recordEvent,
  recordedEvents,
  textOf,
  waitForGone,
  waitForInterface,
  waitForPainted,
  waitForShown,
} from '../lib/page.js';
import { waitFor } from '../lib/process.js';
import { chooseExamDate, chosenPart, pageDay, setExamDate } from '../lib/examDate.js';
import { stubBrowser } from '../lib/signin.js';
import { windowsTitled } from '../lib/x11.js';

const [WIDE, NARROW] = SCREEN_SIZES;
const STUDENT = { name: 'Adaeze Okafor', email: 'adaeze.okafor@example.test' };
const OFFLINE_TEXT = 'Offline — studying from your downloaded questions';
const EXPIRED_TEXT = 'Your session ended. Please sign in again.';

const serverData = makeTempDir('devserver');
const browser = stubBrowser(STUDENT);
let home; // the student's HOME, kept from one journey to the next
let examDate; // the exam date chosen at setup

const kestrelWindows = () => [
  ...windowsTitled('Kestrel'),
  ...windowsTitled('[Automation] Kestrel'),
];

// Screenshots of the screen now shown, at the start size and at the minimum,
// leaving the window at the start size.
// Waits for the screen whose root is `css`; a failure says where the app is instead.
async function expectScreen(driver, css, { timeout = 15000 } = {}) {
  try {
    return await waitForShown(driver, css, { timeout });
  } catch (err) {
    const where = await driver
      .executeScript(
        `const roots = ['splash', 'onboarding', 'signin', 'setup', 'main-layout'];
         return location.pathname + location.search + ' showing ' +
           (roots.filter((id) => document.getElementById(id)).join(', ') || 'no screen');`,
      )
      .catch(() => 'an unknown place');
    throw new Error(`${err.message}; the app is at ${where}`);
  }
}

// The store's snapshot once `check` holds for it.
async function stateWhen(driver, target, check, what) {
  let last;
  try {
    return await waitFor(
      async () => {
        last = await coreState(driver, target);
        return check(last) ? last : false;
      },
      { timeout: 20000, what },
    );
  } catch (err) {
    throw new Error(`${err.message}; "${target}" was ${JSON.stringify(last)}`);
  }
}

// The splash stays up for 1400 ms and a screenshot on a busy machine can take
// longer than that: shoot as soon as the tagline starts to appear (450 ms), and
// try again when the splash had gone by the end of the shot. Resolves with
// whether the kept shot shows the splash.
async function shootSplash(driver, size) {
  await resizeWindow(driver, size);
  for (let attempt = 1; ; attempt += 1) {
    await driver.get('kestrel://app/');
    // Watched from inside the page: a driver round trip per poll is too slow here.
    const shown = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const until = Date.now() + 5000;
      const poll = () => {
        if (document.querySelector('#splash .tagline')) done(true);
        else if (Date.now() > until) done(false);
        else requestAnimationFrame(poll);
      };
      poll();`);
    assert.ok(shown, 'the splash showed its tagline');
    await saveScreenshot(driver, `splash-${size.width}x${size.height}`, { settle: false });
    const stillThere = await driver.executeScript('return !!document.getElementById("splash");');
    if (stillThere || attempt === 3) {
      // It hands over to onboarding by itself.
      await expectScreen(driver, '#onboarding', { timeout: 5000 });
      return stillThere;
    }
  }
}

describe('a new student, from the first start to the main layout', () => {
  let server;
  let app;
  before(async () => {
    server = await startDevServerWhenFree({ dataDir: serverData });
    app = await launchApp({ env: browser.env });
    home = app.home;
    await waitForInterface(app.driver);
  });
  after(async () => {
    await app?.stop();
    await server?.stop();
  });

  test('the splash screen leads to onboarding, narrow and wide', async (t) => {
    const { driver } = app;
    // The first start opened "/", whose splash passes on to onboarding.
    await expectScreen(driver, '#onboarding', { timeout: 15000 });
    await waitForPainted(driver);
    for (const size of SCREEN_SIZES) {
      if (!(await shootSplash(driver, size))) {
        t.diagnostic(
          `the splash had gone before its ${size.width}x${size.height} screenshot ended`,
        );
      }
    }
    await resizeWindow(driver, NARROW);

    // The splash sent us on; at the minimum width the slides come one at a time.
    await waitForShown(driver, '#onboarding.narrow');
    assert.equal((await location(driver)).path, '/onboarding');
    await waitForShown(driver, byText('Next', 'button'));
    await waitForShown(driver, byText('Skip', 'button'));
    await saveScreenAt(driver, 'onboarding', NARROW);

    // Widening the window switches to all slides side by side, live.
    await resizeWindow(driver, WIDE);
    await waitForShown(driver, '#onboarding.wide');
    await waitForGone(driver, byText('Skip', 'button'));
    await saveScreenAt(driver, 'onboarding', WIDE);
  });

  test('"Get Started" opens the sign-in screen', async () => {
    const { driver } = app;
    await clickButton(driver, 'Get Started');
    await expectScreen(driver, '#signin');
    assert.equal((await location(driver)).path, '/auth');
    assert.equal(await core(driver, 'kv', 'read', { key: 'kestrel.onboarded' }), '1');
    assert.match(await textOf(driver, '#signin'), /Your personal JAMB tutor/);
    await waitForShown(driver, '[data-test="signin-google"]', { enabled: true });
    await saveScreenAtBothSizes(driver, 'signin');
  });

  test('signing in goes through the browser and a second launch, then to setup', async () => {
    const { driver } = app;
    await clickButton(driver, 'Continue with Google');
    const log = await browser.waitForDelivery(1);

    // What the browser was asked to open, and what it handed back.
    const open = log.find((e) => e.step === 'open');
    assert.equal(open.args, 1);
    const start = new URL(open.url);
    assert.equal(`${start.origin}${start.pathname}`, `${server.url}/auth/desktop/start`);
    const state = start.searchParams.get('state');
    assert.match(state, /^[A-Za-z0-9_-]{32}$/);
    assert.match(start.searchParams.get('challenge'), /^[A-Za-z0-9_-]{43}$/);
    const fetched = log.find((e) => e.step === 'fetch');
    assert.equal(fetched.status, 302);
    const callback = new URL(fetched.location);
    assert.equal(
      `${callback.protocol}//${callback.host}${callback.pathname}`,
      'kestrelapp://auth/callback',
    );
    assert.equal(callback.searchParams.get('state'), state);
    // The stub logs a code it saw as "<redacted>".
    assert.equal(callback.searchParams.get('code'), '<redacted>', 'the callback carries a code');
    const delivered = log.find((e) => e.step === 'deliver');
    assert.equal(delivered.status, 0, `second launch: ${delivered.stderr}`);

    // The first window took the link over the session bus and finished the sign-in.
    await expectScreen(driver, '#setup', { timeout: 20000 });
    assert.equal((await location(driver)).path, '/setup');
    assert.equal(kestrelWindows().length, 1, 'the second launch opened no window');
    const user = await coreState(driver, 'user');
    assert.equal(user.isLoggedIn, true);
    assert.equal(user.hasSetup, false);
    assert.equal(user.profile.name, STUDENT.name);
    assert.equal(user.profile.email, STUDENT.email);
  });

  test('setup: English locked, three more subjects, a date, a target', async () => {
    const { driver } = app;
    const english = await waitForShown(driver, '[data-test="subject-english"]');
    assert.equal(await english.getAttribute('aria-pressed'), 'true');
    await english.click();
    assert.equal(await english.getAttribute('aria-pressed'), 'true', 'English cannot be removed');

    for (const id of ['mathematics', 'physics', 'chemistry']) {
      await (await waitForShown(driver, `[data-test="subject-${id}"]`)).click();
    }
    await waitForShown(driver, byText('4 / 4 subjects selected', 'p'));
    // With four chosen, the others cannot be picked.
    const biology = await driver.findElement({ css: '[data-test="subject-biology"]' });
    assert.equal(await biology.isEnabled(), false);
    await saveScreenAtBothSizes(driver, 'setup-subjects');
    await clickButton(driver, 'Continue');

    // Nothing looks chosen yet, and the disabled button says why.
    await waitForShown(driver, '[data-test="exam-date"]');
    for (const part of ['day', 'month', 'year']) assert.equal(await chosenPart(driver, part), '');
    const next = await driver.findElement({ css: '[data-test="setup-next"]' });
    assert.equal(await next.isEnabled(), false);
    assert.equal(await textOf(driver, '[data-test="setup-blocked"]'), 'Choose your exam date.');
    await saveScreenAtBothSizes(driver, 'setup-date-empty');

    // Today, in the machine's own time zone, is too early: tomorrow is the earliest day.
    const [today, tomorrow] = [await pageDay(driver, 0), await pageDay(driver, 1)];
    await setExamDate(driver, today);
    assert.match(
      await textOf(driver, '[data-test="setup-blocked"]'),
      new RegExp(
        `^Your exam date must be tomorrow or later: ${tomorrow.day} \\w+ ${tomorrow.year}`,
      ),
    );
    assert.equal(await next.isEnabled(), false);

    const later = await pageDay(driver, 120);
    examDate = later.iso;
    await chooseExamDate(driver, later);
    assert.deepEqual(
      [
        await chosenPart(driver, 'day'),
        await chosenPart(driver, 'month'),
        await chosenPart(driver, 'year'),
      ],
      [String(later.day), String(later.month), String(later.year)],
    );
    // Whole days to the start of the chosen day, truncated: 119 for a day 120 days ahead.
    const chip = await waitForShown(driver, '[data-test="days-chip"]');
    assert.equal(await chip.getText(), '119 days until your exam');
    assert.equal(await textOf(driver, '[data-test="setup-blocked"]'), '');
    await saveScreenAtBothSizes(driver, 'setup-date');
    await clickButton(driver, 'Continue');

    const slider = await waitForShown(driver, '[data-test="target-slider"]');
    await driver.executeScript(
      `const [input] = arguments;
       input.value = '300';
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
      slider,
    );
    assert.equal(await (await waitForShown(driver, '[data-test="target-value"]')).getText(), '300');
    assert.match(await textOf(driver, '.band.current'), /Excellent/);
    await saveScreenAtBothSizes(driver, 'setup-target');
  });

  test('"Start Preparing" opens the main layout while the bank downloads', async () => {
    const { driver } = app;
    // Slow the first pages so the download is still running when we look.
    await server.dev('fault', { path: '/api/bank/questions', delay_ms: 1500, count: 3 });
    await recordEvent(driver, 'core://state');
    await clickButton(driver, 'Start Preparing');

    await expectScreen(driver, '#main-layout', { timeout: 20000 });
    assert.equal((await location(driver)).path, '/home');
    const banner = await waitForShown(driver, '[data-test="sync-banner"]', { timeout: 15000 });
    assert.match(
      await banner.getText(),
      /^Downloading questions for offline use… \d{1,3}% · about \d+ MB left$/,
    );
    const during = await coreState(driver, 'sync');
    assert.equal(during.phase, 'downloading');
    assert.equal(during.isSyncing, true);
    await saveScreenAtBothSizes(driver, 'main-layout');

    const user = await coreState(driver, 'user');
    assert.equal(user.isLoggedIn, true);
    assert.equal(user.hasSetup, true);
    assert.deepEqual(user.subjects, ['english', 'mathematics', 'physics', 'chemistry']);
    assert.equal(user.examDate, examDate);
    assert.equal(user.targetScore, 300);

    // The run finishes: every question counted in, the setup delivered, the banner gone.
    const done = await stateWhen(
      driver,
      'sync',
      (s) => s.phase === 'complete' && !s.isSyncing,
      'the sync run to complete',
    );
    assert.ok(done.progress.total > 0, JSON.stringify(done.progress));
    assert.equal(done.progress.done, done.progress.total);
    assert.equal(done.percent, 100);
    assert.ok(done.bankSyncedAt, 'the bank records when it was downloaded');
    assert.equal(done.pendingCount, 0, 'the setup reached the server');
    await waitForGone(driver, '[data-test="sync-banner"]');

    // The banner followed the store: the page was told of the download as it went.
    const syncStates = (await recordedEvents(driver, 'core://state'))
      .filter((e) => e.target === 'sync')
      .map((e) => e.state);
    const percents = syncStates.filter((s) => s.phase === 'downloading').map((s) => s.percent);
    assert.ok(percents.length >= 2, `download progress events: ${JSON.stringify(percents)}`);
    assert.deepEqual(
      percents,
      [...percents].sort((a, b) => a - b),
      'progress never goes back',
    );
  });

  test('"Email" on the refer screen hands a new mail, recipient left open, to the mail program', async () => {
    const { driver } = app;
    await driver.get('kestrel://app/refer');
    await waitForShown(driver, '[data-test="refer-code"]', { timeout: 20000 });
    const before = browser.entries().length;
    await clickButton(driver, 'Email');
    const opened = await waitFor(
      () =>
        browser
          .entries()
          .slice(before)
          .find((e) => e.step === 'open'),
      { what: 'the mail address handed to the desktop' },
    );
    assert.match(opened.url, /^mailto:\?subject=Join%20me%20on%20Kestrel&body=.+/);
    assert.equal(
      browser
        .entries()
        .slice(before)
        .filter((e) => e.step === 'error').length,
      0,
    );
    await driver.get('kestrel://app/home');
    await expectScreen(driver, '#main-layout', { timeout: 20000 });
  });
});

describe('a returning student starts with no network', () => {
  let app;
  before(async () => {
    assert.ok(home, 'needs the signed-in student of the journey before');
    // No dev server either: nothing may depend on reaching it.
    app = await launchApp({ home, offline: true });
    await waitForInterface(app.driver);
  });
  after(async () => app?.stop());

  test('is still signed in, in the main layout, with the offline bar', async () => {
    const { driver } = app;
    await expectScreen(driver, '#main-layout', { timeout: 20000 });
    assert.equal((await location(driver)).path, '/home');
    const bar = await waitForShown(driver, '.offline-bar[role="status"]');
    assert.equal(await bar.getText(), OFFLINE_TEXT);
    assert.equal((await coreState(driver, 'network')).isOnline, false);
    const user = await coreState(driver, 'user');
    assert.equal(user.isLoggedIn, true);
    assert.equal(user.hasSetup, true);
    assert.equal(user.profile.name, STUDENT.name);
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'main-layout-offline');
  });
});

describe('back online: a revoked session, signing in again, signing out', () => {
  let server;
  let app;
  before(async () => {
    assert.ok(home, 'needs the signed-in student of the first journey');
    server = await startDevServerWhenFree({ dataDir: serverData });
    app = await launchApp({ home, env: browser.env });
    await waitForInterface(app.driver);
  });
  after(async () => {
    await app?.stop();
    await server?.stop();
  });

  test('starts signed in and online, without the offline bar', async () => {
    const { driver } = app;
    await expectScreen(driver, '#main-layout', { timeout: 20000 });
    assert.equal((await coreState(driver, 'network')).isOnline, true);
    assert.equal(await driver.findElements({ css: '.offline-bar' }).then((els) => els.length), 0);
  });

  test('the start-up sync reaches the server with the stored token', async () => {
    await stateWhen(app.driver, 'sync', (s) => s.phase === 'complete', 'the start-up sync');
  });

  // Collects the core's signed-out events from now on (a reload drops the
  // page's listener, so listen again only when none is left).
  async function watchSignedOut() {
    const listening = await app.driver.executeScript(`
      const list = (window.__e2eEvents || {})['core://signed-out'];
      if (list) list.length = 0;
      return !!list;`);
    if (!listening) await recordEvent(app.driver, 'core://signed-out');
  }
  const signedOut = () =>
    waitFor(
      async () => {
        const events = await recordedEvents(app.driver, 'core://signed-out');
        return events.length > 0 ? events : false;
      },
      { what: 'core://signed-out' },
    );

  test('a revoked token signs the student out at the next server call', async () => {
    const { driver } = app;
    await watchSignedOut();
    const { revoked } = await server.dev('revoke', { email: STUDENT.email });
    assert.ok(revoked >= 1, `revoked ${revoked}`);
    // The sync fails with the 401; what matters is what the app does with it.
    await invoke(driver, 'core', { target: 'sync', op: 'syncNow', args: {} });
    assert.deepEqual(await signedOut(), [{ reason: 'expired' }]);
    assert.equal((await coreState(driver, 'user')).isLoggedIn, false);
  });

  test('the ended session shows the sign-in screen with its notice', async () => {
    const { driver } = app;
    await expectScreen(driver, '#signin', { timeout: 15000 });
    const loc = await location(driver);
    assert.equal(loc.path, '/auth');
    assert.equal(new URLSearchParams(loc.search).get('reason'), 'expired');
    const notice = await waitForShown(driver, '[data-test="expired-notice"]');
    assert.equal(await notice.getText(), EXPIRED_TEXT);
    await saveScreenAt(driver, 'signin-expired', WIDE);
  });

  test('signing in again as the same student goes straight to the main layout', async () => {
    const { driver } = app;
    await clickButton(driver, 'Continue with Google');
    await browser.waitForDelivery(2);
    await expectScreen(driver, '#main-layout', { timeout: 20000 });
    assert.equal((await location(driver)).path, '/home');
    const user = await coreState(driver, 'user');
    assert.equal(user.isLoggedIn, true);
    assert.equal(user.hasSetup, true, 'the setup came back with the account');
    assert.equal(user.targetScore, 300);
  });

  test('signing out through the bridge signs the student out without a reason', async () => {
    const { driver } = app;
    await watchSignedOut();
    await core(driver, 'auth', 'signOut', {});
    assert.equal((await coreState(driver, 'user')).isLoggedIn, false);
    assert.deepEqual(await signedOut(), [{ reason: null }]);
  });

  test('signing out returns to the sign-in screen', async () => {
    const { driver } = app;
    await expectScreen(driver, '#signin', { timeout: 15000 });
    const loc = await location(driver);
    assert.equal(loc.path, '/auth');
    assert.equal(new URLSearchParams(loc.search).get('reason'), null);
    const notices = await driver.findElements({ css: '[data-test="expired-notice"]' });
    assert.equal(notices.length, 0);
  });

  test('signed out for good: the next start opens the sign-in screen', async () => {
    const { driver } = app;
    await driver.get('kestrel://app/home');
    await expectScreen(driver, '#signin', { timeout: 15000 });
    assert.equal((await location(driver)).path, '/auth');
  });
});
