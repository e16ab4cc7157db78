// The word drill in the real window, against the dev server: the day's five
// cards read, the quiz answered by keys only, the result shown and the day
// marked done on the dashboard, and the drill delivered to the server with its
// XP counted once. A second student drills from the stored feed with no
// network; the drill waits in the outbox and reaches the server once when the
// network is back.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import {
  SCREEN_SIZES,
  resizeWindow,
  saveScreenAtBothSizes,
  saveScreenshot,
} from '../lib/artifacts.js';
import { launchApp } from '../lib/app.js';
import { serverRows as serverRowsOf, startDevServerWhenFree } from '../lib/devserver.js';
import { makeTempDir } from '../lib/env.js';
import { clickButton, core, coreState, textOf, waitForPainted, waitForShown } from '../lib/page.js';
import { waitFor } from '../lib/process.js';
import { deviceRows, signedInStudent, stateWhen } from '../lib/student.js';

const [WIDE, NARROW] = SCREEN_SIZES;
const STUDENT = { name: 'Chiamaka Obi', email: 'chiamaka.obi@example.test' };
const OFFLINE_STUDENT = { name: 'Tunde Bakare', email: 'tunde.bakare@example.test' };

const serverData = makeTempDir('devserver');
let server;
let app;

const serverRows = (sql) => serverRowsOf(serverData, sql);

async function pressKey(driver, key) {
  await driver.actions().sendKeys(key).perform();
}

// Reads the five cards one by one and starts the quiz; answers their headwords.
async function readCards(driver, { shot = null } = {}) {
  const headwords = new Set();
  await waitForShown(driver, '[data-test="word-card"]');
  if (shot) await saveScreenAtBothSizes(driver, shot);
  let previous = null;
  for (let i = 0; i < 5; i++) {
    // The next card slides in: wait until its headword is not the one before.
    const word = await waitFor(
      async () => {
        const shown = await textOf(driver, '[data-test="word-card"] .headword').catch(() => '');
        return shown && shown !== previous ? shown : false;
      },
      { what: `card ${i + 1}` },
    );
    headwords.add(word);
    previous = word;
    await (await waitForShown(driver, '[data-test="learn-next"]', { enabled: true })).click();
  }
  await (await waitForShown(driver, '[data-test="start-drill"]', { enabled: true })).click();
  await waitForShown(driver, '[data-test="quiz-stem"]');
  return headwords;
}

// Answers every question with the "1" key and goes on with Enter until the
// result shows; answers how many were answered.
async function answerByKeys(driver, { shot = null } = {}) {
  let answered = 0;
  // A miss comes back once, so the quiz holds at most twice its questions.
  for (let guard = 0; guard < 40; guard++) {
    const stems = await driver.findElements(By.css('[data-test="quiz-stem"]'));
    if (stems.length === 0) break;
    await pressKey(driver, '1');
    await waitForShown(driver, '[data-test="feedback"]');
    answered++;
    if (shot && answered === 1) await saveScreenAtBothSizes(driver, shot);
    await pressKey(driver, Key.ENTER);
    await waitFor(
      async () =>
        (await driver.findElements(By.css('[data-test="feedback"]'))).length === 0 ||
        (await driver.findElements(By.css('#done-title'))).length > 0,
      { what: 'the next question' },
    );
  }
  await waitForShown(driver, '#done-title');
  return answered;
}

// "Done" on the result leads home, where the word step of today's plan and the
// drill card both say the day is done, with today's first-try score.
async function expectDoneAtHome(driver, { shot = null } = {}) {
  const words = await stateWhen(driver, 'words', (w) => w.todayStatus === 'done', {
    what: 'the day marked done',
  });
  const { correct, total } = words.results[words.today];
  await (await waitForShown(driver, '[data-test="done-home"]', { enabled: true })).click();
  await waitForShown(driver, '#dashboard-screen');
  await waitForShown(driver, '[data-test="plan-step-words"] .row.done');
  assert.equal(
    (await textOf(driver, '[data-test="plan-step-words"] .row-title')).trim(),
    "Learn today's 5 words",
  );
  assert.equal(
    (await textOf(driver, '[data-test="plan-step-words"] .row-sub')).trim(),
    `Done · ${correct}/${total} first try · ${words.learnedCount} words in your bank`,
  );
  assert.equal(
    (await driver.findElements(By.css('[data-test="plan-action-words"]'))).length,
    0,
    'the word step is no longer the open one',
  );
  const card = await textOf(driver, '#dashboard-screen .drill-card');
  assert.match(card, /Today's words are in your bank/);
  assert.match(card, new RegExp(`${correct}/${total} first try\\. Five new words tomorrow\\.`));
  for (const w of words.todayWords) assert.ok(card.includes(w.word), `${w.word} on the card`);
  if (shot) {
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, shot);
  }
  return words;
}

before(async () => {
  server = await startDevServerWhenFree({ dataDir: serverData });
  const student = await signedInStudent({ student: STUDENT });
  app = student.app;
});
after(async () => {
  await app?.stop();
  await server?.stop();
});

describe("a day's word drill, by keyboard", () => {
  test("the words screen offers the day's five words", async () => {
    const { driver } = app;
    await stateWhen(driver, 'words', (w) => w.hasFeed && w.todayWords?.length === 5, {
      what: "the day's words",
    });
    await driver.get('kestrel://app/words');
    await waitForShown(driver, '#words-screen');
    await waitForShown(driver, '[data-test="drill-card-open"]', {
      enabled: true,
    });
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'words');
  });

  test('the five cards are read, then the quiz starts', async () => {
    const { driver } = app;
    await (
      await waitForShown(driver, '[data-test="drill-card-open"]', {
        enabled: true,
      })
    ).click();
    const headwords = await readCards(driver, { shot: 'word-card' });
    assert.equal(headwords.size, 5, `five different cards: ${[...headwords].join(', ')}`);
  });

  test('every question is answered by a number key and Enter goes on', async () => {
    const { driver } = app;
    const answered = await answerByKeys(driver, { shot: 'word-quiz' });
    assert.ok(answered >= 5, `answered ${answered}`);
    assert.match(await textOf(driver, 'main'), /right at the first try|XP/);
    await saveScreenAtBothSizes(driver, 'word-results');
  });

  test('back home, the plan and the drill card show the day done', async () => {
    await expectDoneAtHome(app.driver, { shot: 'home-words-done' });
  });

  test("the word list shows the day's words with their level", async () => {
    const { driver } = app;
    await driver.get('kestrel://app/words');
    await waitForShown(driver, '#words-screen');
    const rows = await waitFor(
      async () => {
        const found = await driver.findElements(By.css('[data-test="word-row"]'));
        return found.length === 5 ? found : false;
      },
      { what: "the day's five words in the list" },
    );
    for (const size of [WIDE, NARROW]) {
      await resizeWindow(driver, size);
      await driver.executeScript(
        "document.getElementById('my-words-title').scrollIntoView({ block: 'start' });",
      );
      await waitForPainted(driver);
      await saveScreenshot(driver, `word-list-${size.width}x${size.height}`);
    }
    await resizeWindow(driver, WIDE);
    await rows[0].click();
    await waitForShown(driver, '[data-test="word-sheet"]');
    await saveScreenAtBothSizes(driver, 'word-sheet');
    await pressKey(driver, Key.ESCAPE);
    await waitFor(
      async () => (await driver.findElements(By.css('[data-test="word-sheet"]'))).length === 0,
      { what: 'the sheet closed by Escape' },
    );
  });

  test('the drill reaches the server once, and its XP is counted once', async () => {
    const { driver } = app;
    const rows = await waitFor(
      () => {
        const r = serverRows('SELECT xp FROM word_results');
        return r.length > 0 ? r : false;
      },
      { what: 'the drill on the server', timeout: 20000 },
    );
    assert.equal(rows.length, 1);
    const words = await stateWhen(driver, 'words', (w) => w.todayStatus === 'done', {
      what: 'the day marked done',
    });
    assert.equal(words.todayStatus, 'done');
    // Once the server holds the drill's XP, nothing of it is left to add locally.
    const progress = await stateWhen(driver, 'progress', (p) => p.unsentXp === 0, {
      what: 'the drill XP taken over by the server',
    });
    assert.ok(progress.xp >= rows[0].xp, `xp ${progress.xp}, drill ${rows[0].xp}`);
  });
});

// The offline student, and today's drill row as their device recorded it offline.
let userId;
let xpBefore;
let drill;

const resultsOf = (id) =>
  serverRows(`SELECT drill_date, counted, xp FROM word_results WHERE user_id = '${id}'`);

describe('another student, offline on the same day', () => {
  let home;

  before(async () => {
    await app.stop();
    app = (await signedInStudent({ student: OFFLINE_STUDENT })).app;
    home = app.home;
    const { driver } = app;
    // Online once: the day's feed lands on the device, nothing drilled yet.
    await stateWhen(
      driver,
      'words',
      (w) => w.hasFeed && w.todayWords?.length === 5 && w.todayStatus === 'new',
      { what: "the day's words stored" },
    );
    userId = (await coreState(driver, 'user')).userId;
    assert.match(userId, /^[\w-]+$/);
    xpBefore = (await stateWhen(driver, 'progress', (p) => p.unsentXp === 0)).xp;
    await app.stop();
    app = await launchApp({ home, offline: true });
  });

  test("the words screen offers the day's words from the device", async () => {
    const { driver } = app;
    await waitForShown(driver, '#main-layout', { timeout: 20000 });
    assert.equal((await coreState(driver, 'network')).isOnline, false);
    await driver.get('kestrel://app/words');
    await waitForShown(driver, '#words-screen');
    await waitForShown(driver, '.offline-bar[role="status"]');
    await waitForShown(driver, '[data-test="drill-card-open"]', { enabled: true });
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'words-offline');
  });

  test('a day whose words never reached the device says to connect once', async () => {
    const { driver } = app;
    await driver.get('kestrel://app/words/drill/2020-01-06');
    const empty = await waitForShown(driver, '[data-test="drill-empty"]');
    assert.equal(
      (await empty.getText()).replace(/\s+/g, ' ').trim(),
      "No words here yet Connect to the internet once to download this day's words. After that " +
        'they work offline. Back home',
    );
    await clickButton(driver, 'Back home');
    await waitForShown(driver, '#dashboard-screen');
  });

  test('the drill is done offline; its XP counts at once and its item waits', async () => {
    const { driver } = app;
    await (
      await waitForShown(driver, '[data-test="plan-action-words"]', { enabled: true })
    ).click();
    const headwords = await readCards(driver);
    assert.equal(headwords.size, 5);
    assert.ok((await answerByKeys(driver)) >= 5);

    const words = await expectDoneAtHome(driver, { shot: 'home-words-done-offline' });
    drill = words.local[words.today];
    assert.equal(drill.status, 'done');
    assert.equal(drill.synced, 0, 'not confirmed while offline');
    assert.equal(drill.xp, 20 + 3 * drill.correct);
    const progress = await stateWhen(driver, 'progress', (p) => p.unsentXp === drill.xp, {
      what: "the drill's XP among the unsent XP",
    });
    assert.equal(progress.xp, xpBefore + drill.xp);

    const waiting = deviceRows(home, userId, 'SELECT type, payload FROM outbox');
    assert.deepEqual(
      waiting.map((r) => r.type),
      ['words'],
      'the drill waits in the outbox',
    );
    const payload = JSON.parse(waiting[0].payload);
    assert.equal(payload.drill_date, words.today);
    assert.equal(payload.correct, drill.correct);
    assert.equal(payload.results.length, 5);
    assert.deepEqual(resultsOf(userId), [], 'nothing reached the server');
  });
});

describe('back online', () => {
  before(async () => {
    assert.ok(drill, 'needs the drill done offline');
    const { home } = app;
    await app.stop();
    app = await launchApp({ home });
  });

  test('the waiting drill reaches the server once and its XP is not doubled', async () => {
    const { driver } = app;
    await waitForShown(driver, '#main-layout', { timeout: 20000 });
    // Nobody asks: the sync at start-up delivers what waited.
    const delivered = await waitFor(
      () => {
        const r = resultsOf(userId);
        return r.length > 0 ? r : false;
      },
      { what: 'the offline drill on the server', timeout: 30000 },
    );
    assert.deepEqual(delivered, [{ drill_date: drill.date, counted: 1, xp: drill.xp }]);
    await stateWhen(driver, 'sync', (s) => s.pendingCount === 0 && !s.isSyncing, {
      what: 'the outbox to empty',
    });
    const progress = await stateWhen(driver, 'progress', (p) => p.unsentXp === 0, {
      what: 'the drill XP taken over by the server',
    });
    assert.equal(progress.xp, xpBefore + drill.xp, 'counted once, by the server');

    // A later sync has nothing left to send: still one row.
    await core(driver, 'sync', 'syncNow', {});
    await stateWhen(driver, 'sync', (s) => !s.isSyncing && s.pendingCount === 0);
    assert.equal(resultsOf(userId).length, 1);
    assert.deepEqual(deviceRows(app.home, userId, 'SELECT type FROM outbox'), []);
    const words = await stateWhen(driver, 'words', (w) => w.local[w.today]?.synced === 1, {
      what: 'the drill row confirmed',
    });
    assert.equal(words.todayStatus, 'done');
    assert.equal((await coreState(driver, 'progress')).xp, xpBefore + drill.xp);
  });
});
