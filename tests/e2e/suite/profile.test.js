// The profile tab in the real window, against the dev server: a signed-in
// student's figures, bank and outbox (a setup the server refused for now waits
// in the outbox); logging out through the modal, which delivers what waited,
// ends on the sign-in screen with the credential gone and the database kept;
// then, signed in again, deleting the account through its modal removes the
// account on the server, the database and the onboarding marker.
// The journeys share one student and run in order.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { saveScreenAtBothSizes } from '../lib/artifacts.js';
import { serverRows as serverRowsOf, startDevServerWhenFree } from '../lib/devserver.js';
import { makeTempDir } from '../lib/env.js';
import {
  clickButton,
  core,
  coreState,
  location,
  textOf,
  waitForGone,
  waitForPainted,
  waitForShown,
} from '../lib/page.js';
import { waitFor } from '../lib/process.js';
import { signedInStudent, stateWhen } from '../lib/student.js';

const STUDENT = { name: 'Chiamaka Bello', email: 'chiamaka.bello@example.test' };
const SUBJECTS = ['english', 'mathematics', 'physics', 'chemistry'];

const serverData = makeTempDir('devserver');
const serverRows = (sql) => serverRowsOf(serverData, sql);
const serverUser = () =>
  serverRows(`SELECT id, setup FROM users WHERE email = '${STUDENT.email}'`)[0] ?? null;

let server;
let app;
let browser;

// Whether the desktop's Secret Service holds the app's credential record. Only
// the exit status is read: the record itself never reaches the test's output.
function credentialStored() {
  try {
    execFileSync(
      'secret-tool',
      [
        'lookup',
        'service',
        'ng.kestrelapp.app',
        'username',
        'kestrel.session',
        'target',
        'default',
      ],
      { stdio: 'ignore' },
    );
    return true;
  } catch {
    return false;
  }
}

// The student databases on this machine's profile.
function studentDatabases() {
  const dir = path.join(app.home, '.local/share/ng.kestrelapp.desktop/db');
  return fs.existsSync(dir) ? fs.readdirSync(dir).filter((f) => /SQLite\.db$/.test(f)) : [];
}

async function openProfile(driver) {
  await driver.get('kestrel://app/profile');
  await waitForShown(driver, '#profile-screen', { timeout: 20000 });
}

// The element's shown text without the line breaks its block layout adds.
async function shownText(driver, css) {
  return (await textOf(driver, css)).trim();
}

function focusedTest(driver) {
  return driver.executeScript('return document.activeElement?.dataset?.test ?? null;');
}

before(async () => {
  server = await startDevServerWhenFree({ dataDir: serverData });
  const student = await signedInStudent({ student: STUDENT, subjects: SUBJECTS });
  app = student.app;
  browser = student.browser;
});
after(async () => {
  await app?.stop();
  await server?.stop();
});

describe('the profile of a signed-in student', () => {
  test('shows the figures, the badges and the bank on this device', async () => {
    const { driver } = app;
    await openProfile(driver);
    assert.equal(await shownText(driver, '[data-test="profile-name"]'), STUDENT.name);
    assert.equal(await shownText(driver, '[data-test="profile-initials"]'), 'CB');
    assert.match(
      await shownText(driver, '#profile-screen header'),
      /chiamaka\.bello@example\.test/,
    );
    assert.equal(await shownText(driver, '[data-test="bank-state"]'), 'Ready');
    for (const subject of SUBJECTS) {
      assert.match(await shownText(driver, `[data-test="bank-${subject}"]`), /[\d,]+ Qs$/);
    }
    assert.match(
      await shownText(driver, '[data-test="bank-total"]'),
      /^[\d,]+ questions on this device · Last synced (a few seconds|a minute|\d+ minutes) ago$/,
    );
    // Nothing earned yet: the first three of the catalogue, each at 0.
    const progress = await driver.findElements(By.css('[data-test="badge-progress"]'));
    assert.deepEqual(await Promise.all(progress.map((p) => p.getText())), [
      '0 / 1',
      '0 / 3',
      '0 / 7',
    ]);
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'profile');
    await saveScreenAtBothSizes(driver, 'profile-lower', { scrollTo: '#offline-title' });
  });

  test("the student's avatar has one colour on the profile and the story ring", async () => {
    const { driver } = app;
    const fill = (css) =>
      driver.executeScript(
        'return getComputedStyle(document.querySelector(arguments[0])).backgroundColor;',
        css,
      );
    await openProfile(driver);
    const onProfile = await fill('[data-test="profile-initials"]');
    await driver.get('kestrel://app/community');
    await waitForShown(driver, '[data-test="my-bubble"] .face', { timeout: 20000 });
    assert.equal(await fill('[data-test="my-bubble"] .face'), onProfile);
    await openProfile(driver);
  });

  test('a setup the server refuses for now waits in the outbox and is named', async () => {
    const { driver } = app;
    await server.dev('fault', { path: '/api/auth/setup', status: 503 });
    const { examDate } = await coreState(driver, 'user');
    await core(driver, 'user', 'saveSetup', { subjects: SUBJECTS, examDate, targetScore: 310 });
    // As the setup screen does after saving: a sync run delivers the outbox first.
    await core(driver, 'sync', 'syncNow');
    await stateWhen(driver, 'sync', (s) => s.pendingCount === 1, { what: 'one item queued' });
    await waitFor(
      async () =>
        (await shownText(driver, '[data-test="outbox-pending"]')) === '1 item waiting to sync',
      { what: 'the outbox line' },
    );
    assert.doesNotMatch(serverUser().setup ?? '', /310/, 'the server has not taken it yet');
  });
});

describe('logging out from the profile', () => {
  test('the modal takes the focus, reassures, and Escape closes it', async () => {
    const { driver } = app;
    await clickButton(driver, 'Log Out');
    await waitForShown(driver, '[data-test="logout-dialog"]');
    assert.equal(
      await shownText(driver, '[data-test="logout-text"]'),
      'Your progress is saved. You can log back in anytime.',
    );
    assert.equal(await focusedTest(driver), 'logout-confirm');
    await saveScreenAtBothSizes(driver, 'profile-logout');
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitForGone(driver, '[data-test="logout-dialog"]');
    assert.equal(await focusedTest(driver), 'logout', 'the focus went back to the button');
  });

  test('logging out delivers what waited, ends on sign-in and forgets the credential', async () => {
    const { driver } = app;
    assert.ok(credentialStored(), 'signed in: the credential is stored');
    await clickButton(driver, 'Log Out');
    await driver.findElement(By.css('[data-test="logout-confirm"]')).click();
    await waitForShown(driver, '#signin', { timeout: 20000 });
    assert.equal((await location(driver)).path, '/auth');
    assert.equal((await coreState(driver, 'user')).isLoggedIn, false);
    assert.equal(credentialStored(), false, 'the credential record is gone');
    assert.equal(studentDatabases().length, 1, 'the database stays on the device');
    assert.match(serverUser().setup ?? '', /310/, 'the last delivery carried the new setup');
  });
});

describe('deleting the account from the profile', () => {
  test('signed in again, the deletion modal starts on Cancel and warns for good', async () => {
    const { driver } = app;
    await clickButton(driver, 'Continue with Google');
    await browser.waitForDelivery(2);
    await waitForShown(driver, '#main-layout', { timeout: 20000 });
    assert.ok(serverUser(), 'the account is on the server');
    await openProfile(driver);
    await clickButton(driver, 'Delete my account');
    await waitForShown(driver, '[data-test="delete-dialog"]');
    const dialog = await shownText(driver, '[data-test="delete-dialog"]');
    assert.match(dialog, /^Delete your account\?/);
    assert.match(dialog, /This can't be undone\./);
    assert.equal(await focusedTest(driver), null, 'Cancel, not Delete, has the focus');
    assert.equal(
      await driver.executeScript('return document.activeElement.textContent.trim();'),
      'Cancel',
    );
    assert.equal(await shownText(driver, '[data-test="delete-confirm"]'), 'Delete');
    await saveScreenAtBothSizes(driver, 'profile-delete');
  });

  test('deleting removes the account on the server and this device', async () => {
    const { driver } = app;
    assert.equal(await core(driver, 'kv', 'read', { key: 'kestrel.onboarded' }), '1');
    await driver.findElement(By.css('[data-test="delete-confirm"]')).click();
    await waitForShown(driver, '#signin', { timeout: 20000 });
    await waitFor(
      async () => (await core(driver, 'kv', 'read', { key: 'kestrel.onboarded' })) === null,
      {
        what: 'the onboarding marker to go',
      },
    );
    assert.equal(serverUser(), null, 'the server forgot the account');
    assert.deepEqual(studentDatabases(), [], 'the student database is deleted');
    assert.equal(credentialStored(), false);
  });
});
