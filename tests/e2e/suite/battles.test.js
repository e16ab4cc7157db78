// Battles in the real window, against the dev server: a face-off created on
// the new-battle screen, shared, played with the exam's keys by both students
// and scored; a live battle whose lobby counts down on the server's clock and
// opens for both players at once; a battle link opened while signed out; and a
// play whose submit failed, brought back by a restart and sent once.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { saveScreenAtBothSizes } from '../lib/artifacts.js';
import { serverRows as serverRowsOf, startDevServerWhenFree } from '../lib/devserver.js';
import { launchApp } from '../lib/app.js';
import { pressKey } from '../lib/exam.js';
import { settled } from '../lib/settle.js';
import { makeTempDir } from '../lib/env.js';
import { chooseExamDate, pageDay } from '../lib/examDate.js';
import {
  byText,
  clickButton,
  core,
  location,
  textOf,
  waitForInterface,
  waitForPainted,
  waitForPath,
  waitForShown,
} from '../lib/page.js';
import { waitFor } from '../lib/process.js';
import { stubBrowser } from '../lib/signin.js';
import { signInOnServer, signedInStudent } from '../lib/student.js';

const STUDENT = { name: 'Emeka Nwosu', email: 'emeka.nwosu@example.test' };
const FRIEND = { name: 'Amina Bello', email: 'amina.bello@example.test' };
// On the server's API only: their screen is never looked at.
const RIVAL = { name: 'Tunde Bello', email: 'tunde.bello@example.test' };
const NEWCOMER = { name: 'Ngozi Obi', email: 'ngozi.obi@example.test' };

const serverData = makeTempDir('devserver');
let server;
let app;
let code;
let creatorHome;
let rival;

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
  server = await startDevServerWhenFree({ dataDir: serverData });
  app = (await signedInStudent({ student: STUDENT })).app;
  rival = await signInOnServer(server.url, RIVAL.email, { name: RIVAL.name });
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
    assert.match(await textOf(driver, '[data-test="invite"] h2'), /^Emeka N\. has challenged you$/);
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

const savedPlayOf = (driver, battle) => core(driver, 'battles', 'saved', { code: battle });
const pendingBattle = (driver) => core(driver, 'kv', 'read', { key: 'kestrel.pendingBattle' });

// "m:ss" as whole seconds.
function seconds(text) {
  const m = /^(\d+):(\d\d)$/.exec(text.trim());
  assert.ok(m, `a clock reading m:ss, not "${text}"`);
  return Number(m[1]) * 60 + Number(m[2]);
}

describe('a live battle opens for both players at the same minute', () => {
  let live;
  let startsAt;

  test('the student creates a live battle and waits in its lobby with a rival', async () => {
    const { driver } = app;
    await driver.get('kestrel://app/battles/new');
    await (await waitForShown(driver, byText('Live Battle', 'strong'))).click();
    await waitForShown(driver, 'input[aria-label="Start time"]');
    await (await waitForShown(driver, '[data-test="create"]', { enabled: true })).click();
    await waitForShown(driver, '#battle-screen [data-test="lobby"]');
    live = await textOf(driver, '[data-test="share-code"]');

    const joined = (await rival.call('POST', `/battles/${live}/join`, {})).battle;
    assert.equal(joined.mode, 'live');
    assert.equal(joined.state, 'lobby');
    startsAt = Date.parse(joined.starts_at);
    await assert.rejects(
      rival.call('POST', `/battles/${live}/start`, {}),
      /409.*has not started yet/,
    );
    // The lobby's next load brings the rival in.
    await waitFor(
      async () => (await driver.findElements(By.css('[data-test="standing-row"]'))).length === 2,
      { timeout: 15000, what: 'both players in the lobby' },
    );
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'battle-lobby');
  });

  test('with the server 30 s before the start, the lobby counts down on its clock and opens for both at once', async () => {
    const { driver } = app;
    // The server's clock jumps ahead; to the app it is as if its own clock were
    // some forty minutes slow.
    const { now } = await server.dev('clock', { shift_ms: 0 });
    const { offset_ms: offset } = await server.dev('clock', {
      shift_ms: startsAt - 30000 - Date.parse(now),
    });
    const serverNow = () => Date.now() + offset;

    // Within one 5-second reload the lobby counts on the server's time.
    const shown = await waitFor(
      async () => {
        const left = seconds(await textOf(driver, '[data-test="lobby-countdown"]'));
        return left <= 30 ? { left, expected: (startsAt - serverNow()) / 1000 } : false;
      },
      { timeout: 10000, interval: 200, what: 'the lobby countdown on the server clock' },
    );
    assert.ok(
      Math.abs(shown.left - shown.expected) <= 2,
      `the lobby read ${shown.left} s with ${shown.expected.toFixed(1)} s to the start`,
    );
    await saveScreenAtBothSizes(driver, 'battle-lobby-last-seconds', {
      scrollTo: '[data-test="lobby"]',
    });

    const rivalOpen = waitFor(
      async () => {
        const b = (await rival.call('GET', `/battles/${live}`)).battle;
        return b.state === 'lobby' ? false : { state: b.state, at: serverNow() };
      },
      { timeout: 45000, interval: 100, what: "the rival's battle to open" },
    );
    const appOpen = waitFor(
      async () => ((await location(driver)).path === `/b/${live}/play` ? serverNow() : false),
      { timeout: 45000, interval: 100, what: 'the play screen to open by itself' },
    );
    const [rivalSaw, appAt] = await Promise.all([rivalOpen, appOpen]);
    assert.equal(rivalSaw.state, 'ready');
    assert.ok(rivalSaw.at >= startsAt, 'the server opened the battle before its start');
    assert.ok(appAt >= startsAt, 'the play screen opened before the start');
    assert.ok(appAt - startsAt < 3000, `the play screen opened ${appAt - startsAt} ms late`);
    console.log(
      `live battle opened ${appAt - startsAt} ms after the start in the window, ` +
        `${rivalSaw.at - startsAt} ms for the rival`,
    );

    // One clock for everyone: the window's deadline is the server's, not this machine's.
    const play = await rival.call('POST', `/battles/${live}/start`, {});
    assert.equal(play.deadline, startsAt + play.time_limit * 1000);
    const clock = await waitForShown(driver, '#battle-play [data-test="play-clock"]');
    await waitForShown(driver, '.options .option-item');
    const left = seconds(await clock.getText());
    const expected = (play.deadline - serverNow()) / 1000;
    assert.ok(
      Math.abs(left - expected) <= 2,
      `the play clock read ${left} s with ${expected.toFixed(1)} s left on the server`,
    );
  });
});

describe('a battle link opened while signed out', () => {
  let challenge;

  test('keeps its code through sign-in and setup, then opens the battle', async () => {
    challenge = (
      await rival.call('POST', '/battles', {
        mode: 'duel',
        subjects: ['mathematics'],
        topics: [],
        question_count: 10,
        minutes: 5,
      })
    ).battle.code;
    // One sign-in per session bus: the student before signs out, or the next
    // window would start signed in as them.
    await app.driver.get('kestrel://app/home');
    await core(app.driver, 'auth', 'signOut', {});
    await app.stop();
    const browser = stubBrowser(NEWCOMER);
    app = await launchApp({
      env: browser.env,
      args: [`kestrelapp://b/${challenge.toLowerCase()}`],
    });
    const { driver } = app;
    await waitForInterface(driver);
    await waitForShown(driver, '#onboarding', { timeout: 15000 });
    assert.equal(
      await waitFor(() => pendingBattle(driver), { what: 'the pending battle' }),
      challenge,
    );

    await clickButton(driver, 'Get Started');
    await clickButton(driver, 'Continue with Google', { timeout: 20000 });
    await browser.waitForDelivery(1);
    await waitForShown(driver, '#setup', { timeout: 20000 });
    // Signed in but not set up: the battle waits.
    assert.equal(await pendingBattle(driver), challenge);
    for (const id of ['mathematics', 'physics', 'chemistry']) {
      await (await waitForShown(driver, `[data-test="subject-${id}"]`)).click();
    }
    await clickButton(driver, 'Continue');
    await chooseExamDate(driver, await pageDay(driver, 100));
    await clickButton(driver, 'Continue');
    await clickButton(driver, 'Start Preparing');

    await waitForPath(driver, `/b/${challenge}`, { timeout: 20000 });
    await waitForShown(driver, '#battle-screen [data-test="invite"]');
    assert.equal(await textOf(driver, '[data-test="invite"] h2'), 'Tunde B. has challenged you');
    assert.equal(await pendingBattle(driver), null, 'the code is used once');
  });

  test('a failed submit keeps the answers; after a restart they come back and go through once', async () => {
    let { driver } = app;
    await (
      await waitForShown(driver, '[data-test="invite"] button.primary', { enabled: true })
    ).click();
    await (await waitForShown(driver, '[data-test="open-play"]', { enabled: true })).click();
    await waitForShown(driver, '#battle-play [data-test="play-clock"]');
    // A on the first question, C on the second, B on the third, which stays shown.
    for (const [i, letter] of ['a', 'c', 'b'].entries()) {
      if (i > 0) await pressKey(driver, Key.ARROW_RIGHT);
      await waitFor(
        async () => (await textOf(driver, '#battle-play .meta')).startsWith(`${i + 1} /`),
        {
          what: `question ${i + 1}`,
        },
      );
      await settled(driver);
      await pressKey(driver, letter);
      await waitForShown(driver, '.options .option-item.selected');
    }
    const answered = await waitFor(
      async () => {
        const play = await savedPlayOf(driver, challenge);
        return play && Object.keys(play.answers).length === 3 ? play : false;
      },
      { what: 'the three answers saved on the device' },
    );
    assert.equal(answered.idx, 2);
    assert.deepEqual(Object.values(answered.answers).sort(), [0, 1, 2]);

    await server.dev('fault', { path: `/api/battles/${challenge}/submit`, status: 503 });
    await pressKey(driver, 's');
    const submit = await waitForShown(driver, '[data-test="submit"]', { enabled: true });
    assert.match(
      await textOf(driver, '[aria-labelledby="submit-title"]'),
      /You have 7 unanswered questions\. A blank answer scores nothing\./,
    );
    await submit.click();
    await waitForShown(driver, byText('Not submitted yet'));
    assert.match(
      await textOf(driver, '[role="alertdialog"]'),
      /Your answers are saved on this computer\./,
    );
    await waitForShown(driver, byText('Try again', 'button'));
    assert.deepEqual(await savedPlayOf(driver, challenge), answered);
    const rows = () =>
      serverRows(
        `SELECT answers FROM battle_players WHERE code = '${challenge}' AND submitted_at IS NOT NULL`,
      );
    assert.equal(rows().length, 0);

    // The window closes with the play unsent; the next start finds it again.
    const home = app.home;
    await app.stop();
    app = await launchApp({ home });
    driver = app.driver;
    await waitForInterface(driver);
    await driver.get(`kestrel://app/b/${challenge}/play`);
    await waitForShown(driver, '#battle-play [data-test="play-clock"]', { timeout: 20000 });
    await waitForShown(driver, '.options .option-item.selected');
    assert.match(await textOf(driver, '#battle-play .meta'), /^3 \/ 10/);
    const chosen = () =>
      driver.executeScript(
        `return [...document.querySelectorAll('.options .option-item')]
           .findIndex((o) => o.classList.contains('selected'));`,
      );
    assert.equal(await chosen(), 1);
    await pressKey(driver, Key.ARROW_LEFT);
    await waitFor(async () => (await textOf(driver, '#battle-play .meta')).startsWith('2 /'));
    await settled(driver);
    assert.equal(await chosen(), 2);

    await pressKey(driver, 's');
    await (await waitForShown(driver, '[data-test="submit"]', { enabled: true })).click();
    await waitForPath(driver, `/b/${challenge}`, { timeout: 20000 });
    const sent = rows();
    assert.equal(sent.length, 1);
    assert.deepEqual(JSON.parse(sent[0].answers), answered.answers);
    assert.equal(await savedPlayOf(driver, challenge), null);
  });
});
