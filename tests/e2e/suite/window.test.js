// The real window, started plainly: title, minimum size, first screen, routes
// while signed out, and a command outside the capability.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchApp } from '../lib/app.js';
import { pngSize, saveScreenshot } from '../lib/artifacts.js';
import {
  invoke,
  waitForInterface,
  waitForPainted,
  waitForPath,
  waitForScreen,
} from '../lib/page.js';
import { windowsTitled } from '../lib/x11.js';

describe('the window of a fresh start', () => {
  let app;
  before(async () => {
    app = await launchApp();
    await waitForInterface(app.driver);
  });
  after(async () => app?.stop());

  test('is titled Kestrel, on the page and on the X window', async () => {
    assert.equal(await app.driver.getTitle(), 'Kestrel');
    const windows = windowsTitled('Kestrel').concat(windowsTitled('[Automation] Kestrel'));
    assert.equal(windows.length, 1, `one Kestrel window expected, saw ${JSON.stringify(windows)}`);
  });

  test('renders its first screen (screenshot kept in artifacts/)', async () => {
    await waitForScreen(app.driver);
    await waitForPainted(app.driver);
    const { png, file } = await saveScreenshot(app.driver, 'first-screen');
    const { width, height } = pngSize(png);
    assert.ok(width >= 960 && height >= 640, `${file} is ${width}x${height}`);
  });

  test('cannot be made smaller than 960 x 640', async () => {
    const win = app.driver.manage().window();
    await win.setRect({ width: 500, height: 400 }).catch(() => {});
    const small = await win.getRect();
    assert.ok(small.width >= 960, `width ${small.width}`);
    assert.ok(small.height >= 640, `height ${small.height}`);
    // A size above the minimum is taken as asked, so the clamp above is the minimum, not a fixed size.
    await win.setRect({ width: 1000, height: 700 });
    const larger = await win.getRect();
    assert.deepEqual([larger.width, larger.height], [1000, 700]);
  });

  test('a host command outside the capability fails and the window stays up', async () => {
    for (const cmd of [
      'plugin:window|close',
      'plugin:webview|create_webview_window',
      'plugin:shell|execute',
    ]) {
      const res = await invoke(app.driver, cmd, {});
      assert.equal(res.ok, false, `${cmd} must be refused`);
      assert.equal(typeof res.error, 'string');
      assert.notEqual(res.error.trim(), '', `${cmd} fails with an error text`);
    }
    // Still the same window, still answering.
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    const version = await invoke(app.driver, 'plugin:app|version', {});
    assert.deepEqual(version, { ok: true, value: '1.0.0' });
  });
});

describe('navigation while signed out', () => {
  let app;
  before(async () => {
    app = await launchApp();
    await waitForInterface(app.driver);
  });
  after(async () => app?.stop());

  // Each case waits for a screen to be drawn, so none can pass on the address
  // alone before the guard has decided.
  const cases = [
    { open: '/practice', path: '/auth', redirect: '/practice' },
    { open: '/home', path: '/auth', redirect: null },
    { open: '/exam/results/s1', path: '/auth', redirect: '/exam/results/s1' },
    // No route matches: the catch-all sends it to /home, which needs a sign-in.
    { open: '/no/such/screen', path: '/auth', redirect: null },
    { open: '/onboarding', path: '/onboarding', redirect: null },
  ];
  for (const c of cases) {
    test(`${c.open} lands on ${c.path}${c.redirect ? ` with redirect=${c.redirect}` : ''}`, async () => {
      await app.driver.get(`kestrel://app${c.open}`);
      await waitForInterface(app.driver);
      await waitForScreen(app.driver);
      const loc = await waitForPath(app.driver, c.path);
      const query = new URLSearchParams(loc.search);
      assert.equal(query.get('redirect'), c.redirect, `query was ${loc.search}`);
    });
  }
});
