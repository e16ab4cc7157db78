// The word drill in the real window, against the dev server: the day's five
// cards read, the quiz answered by keys only, the result shown, and the drill
// delivered to the server with its XP counted once.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import {
  SCREEN_SIZES,
  resizeWindow,
  saveScreenAtBothSizes,
  saveScreenshot,
} from '../lib/artifacts.js';
import { serverRows as serverRowsOf, startDevServer } from '../lib/devserver.js';
import { makeTempDir } from '../lib/env.js';
import { textOf, waitForPainted, waitForShown } from '../lib/page.js';
import { waitFor } from '../lib/process.js';
import { signedInStudent, stateWhen } from '../lib/student.js';

const [WIDE, NARROW] = SCREEN_SIZES;
const STUDENT = { name: 'Chiamaka Obi', email: 'chiamaka.obi@example.test' };

const serverData = makeTempDir('devserver');
let server;
let app;

const serverRows = (sql) => serverRowsOf(serverData, sql);

async function pressKey(driver, key) {
  await driver.actions().sendKeys(key).perform();
}

before(async () => {
  server = await startDevServer({ dataDir: serverData });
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
    const headwords = new Set();
    await waitForShown(driver, '[data-test="word-card"]');
    await saveScreenAtBothSizes(driver, 'word-card');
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
      await (
        await waitForShown(driver, '[data-test="learn-next"]', {
          enabled: true,
        })
      ).click();
    }
    assert.equal(headwords.size, 5, `five different cards: ${[...headwords].join(', ')}`);
    await (await waitForShown(driver, '[data-test="start-drill"]', { enabled: true })).click();
    await waitForShown(driver, '[data-test="quiz-stem"]');
  });

  test('every question is answered by a number key and Enter goes on', async () => {
    const { driver } = app;
    let answered = 0;
    let shot = false;
    // A miss comes back once, so the quiz holds at most twice its questions.
    for (let guard = 0; guard < 40; guard++) {
      const stems = await driver.findElements(By.css('[data-test="quiz-stem"]'));
      if (stems.length === 0) break;
      await pressKey(driver, '1');
      await waitForShown(driver, '[data-test="feedback"]');
      answered++;
      if (!shot) {
        await saveScreenAtBothSizes(driver, 'word-quiz');
        shot = true;
      }
      await pressKey(driver, Key.ENTER);
      await waitFor(
        async () =>
          (await driver.findElements(By.css('[data-test="feedback"]'))).length === 0 ||
          (await driver.findElements(By.css('#done-title'))).length > 0,
        { what: 'the next question' },
      );
    }
    assert.ok(answered >= 5, `answered ${answered}`);
    await waitForShown(driver, '#done-title');
    assert.match(await textOf(driver, 'main'), /right at the first try|XP/);
    await saveScreenAtBothSizes(driver, 'word-results');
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
