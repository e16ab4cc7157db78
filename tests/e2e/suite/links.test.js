// Links on the command line, and a second launch beside a running window.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchApp } from '../lib/app.js';
import { core, invokeOk, recordEvent, recordedEvents, waitForInterface } from '../lib/page.js';
import { waitFor } from '../lib/process.js';
import { windowsTitled } from '../lib/x11.js';

const getCurrent = (driver) => invokeOk(driver, 'plugin:deep-link|get_current', {});
const pendingBattle = (driver) => core(driver, 'kv', 'read', { key: 'kestrel.pendingBattle' });
const kestrelWindows = () => [
  ...windowsTitled('Kestrel'),
  ...windowsTitled('[Automation] Kestrel'),
];

describe('started with a battle link, then launched again', () => {
  let app;
  before(async () => {
    app = await launchApp({ args: ['kestrelapp://b/abc123'] });
    await waitForInterface(app.driver);
  });
  after(async () => app?.stop());

  test('the link is the current link', async () => {
    assert.deepEqual(await getCurrent(app.driver), ['kestrelapp://b/abc123']);
  });

  test('its battle code is stored upper-cased as the pending battle', async () => {
    // The interface fetches the start-up link once it listens, then stores the code.
    const stored = await waitFor(() => pendingBattle(app.driver), {
      what: 'kestrel.pendingBattle',
    });
    assert.equal(stored, 'ABC123');
  });

  test('a second launch hands its link over and exits without a window', async () => {
    await recordEvent(app.driver, 'deep-link://new-url');
    const handlesBefore = await app.driver.getAllWindowHandles();
    assert.equal(kestrelWindows().length, 1);

    const second = await app.launchAgain(['kestrelapp://b/xyz789'], { timeout: 15000 });
    console.log(`second launch exited after ${second.ms.toFixed(0)} ms`);
    assert.equal(second.timedOut, false, 'the second launch must exit by itself');
    assert.equal(
      second.status,
      0,
      `status ${second.status} signal ${second.signal}: ${second.stderr}`,
    );

    const events = await waitFor(
      async () => {
        const got = await recordedEvents(app.driver, 'deep-link://new-url');
        return got.length > 0 ? got : false;
      },
      { what: 'the deep-link://new-url event' },
    );
    assert.deepEqual(events, [['kestrelapp://b/xyz789']]);
    assert.deepEqual(await getCurrent(app.driver), ['kestrelapp://b/xyz789']);
    // The page took the link in: signed out, its code waits as the pending battle.
    assert.equal(await waitFor(async () => (await pendingBattle(app.driver)) === 'XYZ789'), true);
    assert.deepEqual(await app.driver.getAllWindowHandles(), handlesBefore);
    assert.equal(kestrelWindows().length, 1, 'no second window was mapped');
  });

  test('a second launch without a link changes nothing but still exits 0', async () => {
    const second = await app.launchAgain([], { timeout: 15000 });
    assert.equal(second.status, 0, second.stderr);
    assert.deepEqual(await getCurrent(app.driver), ['kestrelapp://b/xyz789']);
    assert.equal(kestrelWindows().length, 1);
  });
});

// Links the intake rule refuses: get_current stays null and nothing is stored.
for (const { name, args } of [
  { name: 'an https address', args: ['https://kestrelapp.ng/b/abc123'] },
  { name: 'two arguments', args: ['kestrelapp://b/abc123', 'kestrelapp://b/def456'] },
]) {
  describe(`started with ${name}`, () => {
    let app;
    before(async () => {
      app = await launchApp({ args });
      await waitForInterface(app.driver);
    });
    after(async () => app?.stop());

    test('has no current link and no pending battle', async () => {
      assert.equal(await getCurrent(app.driver), null);
      assert.equal(await pendingBattle(app.driver), null);
    });
  });
}
