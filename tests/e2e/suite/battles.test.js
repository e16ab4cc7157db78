// A face-off in the real window, against the dev server: the student creates
// it on the new-battle screen, sees its code to share, plays it with the
// exam's keys and submits, and the server holds the play, scored.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { saveScreenAtBothSizes } from '../lib/artifacts.js';
import { serverRows as serverRowsOf, startDevServer } from '../lib/devserver.js';
import { pressKey, settled } from '../lib/exam.js';
import { makeTempDir } from '../lib/env.js';
import { core, location, textOf, waitForPainted, waitForShown } from '../lib/page.js';
import { waitFor } from '../lib/process.js';
import { signedInStudent } from '../lib/student.js';

const STUDENT = { name: 'Emeka Nwosu', email: 'emeka.nwosu@example.test' };
const FRIEND = { name: 'Amina Bello', email: 'amina.bello@example.test' };

const serverData = makeTempDir('devserver');
let server;
let app;
let code;
let creatorHome;

const serverRows = (sql) => serverRowsOf(serverData, sql);

// Opens the play screen from the battle screen, answers every question with
// `letter` by keys, submits, and waits for the battle screen again.
async function playAll(driver, letter, { shoot = false } = {}) {
  await (await waitForShown(driver, '[data-test="open-play"]', { enabled: true })).click();
  await waitForShown(driver, '#battle-play [data-test="play-clock"]');
  const total = serverRows(`SELECT question_count AS n FROM battles WHERE code = '${code}'`)[0].n;
  for (let i = 0; i < total; i++) {
    await waitForShown(driver, '.options .option-item');
    await settled(driver);
    await pressKey(driver, letter);
    await waitForShown(driver, '.options .option-item.selected');
    if (i === 0 && shoot) await saveScreenAtBothSizes(driver, 'battle-play');
    if (i < total - 1) await pressKey(driver, Key.ARROW_RIGHT);
  }
  await (await waitForShown(driver, '[data-test="open-submit"]', { enabled: true })).click();
  const sheet = await waitForShown(driver, '[data-test="submit"]', { enabled: true });
  assert.match(await textOf(driver, '[aria-labelledby="submit-title"]'), /All \d+ answered/);
  await sheet.click();
  await waitFor(async () => (await location(driver)).path === `/b/${code}`, {
    what: 'the battle screen after the submit',
  });
  return total;
}

before(async () => {
  server = await startDevServer({ dataDir: serverData });
  app = (await signedInStudent({ student: STUDENT })).app;
});
after(async () => {
  await app?.stop();
  await server?.stop();
});

describe('a face-off created, shared and played', () => {
  test('the new-battle screen creates a face-off with a code to share', async () => {
    const { driver } = app;
    await driver.get('kestrel://app/battles/new');
    const create = await waitForShown(driver, '[data-test="create"]', {
      enabled: true,
    });
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'battle-new');
    await create.click();
    await waitForShown(driver, '#battle-screen [data-test="share-code"]');
    code = await textOf(driver, '[data-test="share-code"]');
    assert.match(code, /^[A-Z0-9]{6}$/);
    assert.equal((await location(driver)).path, `/b/${code}`);
    const rows = serverRows(`SELECT mode, creator_id FROM battles WHERE code = '${code}'`);
    assert.equal(rows.length, 1);
    assert.equal(rows[0].mode, 'duel');
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'battle-created');
  });

  test('the play screen answers by keys, and the submit reaches the server scored', async () => {
    const { driver } = app;
    const total = await playAll(driver, 'a', { shoot: true });
    const played = await waitFor(
      () => {
        const r = serverRows(
          `SELECT answers, correct FROM battle_players WHERE code = '${code}' AND submitted_at IS NOT NULL`,
        );
        return r.length ? r : false;
      },
      { what: 'the play on the server' },
    );
    assert.equal(Object.keys(JSON.parse(played[0].answers)).length, total);
    assert.equal(typeof played[0].correct, 'number');
    await waitForShown(driver, '[data-test="my-result"]');
    // Nothing of the play is left on the device once the server has it.
    const saved = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__KESTREL_IPC__.invoke('core', { target: 'battles', op: 'saved', args: { code: arguments[0] } })
         .then((v) => done(v), (e) => done({ error: String(e) }));`,
      code,
    );
    assert.equal(saved, null);
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'battle-waiting');
    assert.equal((await driver.findElements(By.css('[data-test="battle-error"]'))).length, 0);
  });
});

// The student's result line on a closed battle: "You won!" or "You came 2nd", of 2.
async function placeLine(driver) {
  await waitForShown(driver, '[data-test="my-result"] .place h2');
  return (await textOf(driver, '[data-test="my-result"] .place h2')).replace(/\s+/g, ' ').trim();
}

describe('the friend joins by code, plays, and both see the same standings', () => {
  test('a second student joins with the code and the face-off closes when both have played', async () => {
    creatorHome = app.home;
    await app.stop();
    app = (await signedInStudent({ student: FRIEND })).app;
    const { driver } = app;
    await driver.get('kestrel://app/battles');
    await (await waitForShown(driver, '[data-test="open-code"]')).click();
    const field = await waitForShown(driver, '[data-test="code-field"]');
    await field.sendKeys(code.toLowerCase());
    await (await waitForShown(driver, '[data-test="join-code"]', { enabled: true })).click();
    await waitForShown(driver, '#battle-screen [data-test="invite"]');
    assert.equal((await location(driver)).path, `/b/${code}`);
    assert.match(
      await textOf(driver, '[data-test="invite"] h2'),
      /^Emeka N\. has challenged you$/,
    );
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'battle-invite');
    await (
      await waitForShown(driver, '[data-test="invite"] button.primary', { enabled: true })
    ).click();
    await playAll(driver, 'b');

    const rows = serverRows(
      `SELECT COUNT(*) AS n FROM battle_players WHERE code = '${code}' AND submitted_at IS NOT NULL`,
    );
    assert.equal(rows[0].n, 2);
    const line = await placeLine(driver);
    assert.match(line, /^(You won! of 2|You came 2nd of 2)$/);
    const podium = await textOf(driver, '[data-test="podium"]');
    assert.match(podium, /Emeka/);
    assert.match(podium, /Amina/);
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'battle-closed');
    // The creator, back on their own device, sees the other place.
    const friendWon = line.startsWith('You won');
    await core(driver, 'auth', 'signOut', {});
    await app.stop();
    app = (await signedInStudent({ student: STUDENT, home: creatorHome })).app;
    await app.driver.get(`kestrel://app/b/${code}`);
    assert.equal(await placeLine(app.driver), friendWon ? 'You came 2nd of 2' : 'You won! of 2');
  });
});
