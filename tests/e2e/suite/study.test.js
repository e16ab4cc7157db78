// The study loop in the real window, against the dev server: a practice
// session answered by mouse and keyboard with the explanation after each
// answer; a mock begun, left by closing the window, resumed without a network,
// with a question reported and the mock submitted offline; and both delivered
// to the server once the app is back online.
// The journeys share one student and run in order: each starts where the one
// before left the app's HOME and the server's data.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { launchApp } from '../lib/app.js';
import {
  SCREEN_SIZES,
  resizeWindow,
  saveScreenAt,
  saveScreenAtBothSizes,
} from '../lib/artifacts.js';
import { serverRows as serverRowsOf, startDevServerWhenFree } from '../lib/devserver.js';
import { makeTempDir } from '../lib/env.js';
import {
  LETTERS,
  answer,
  centred,
  current,
  examWhen,
  expectInSight,
  inSight,
  loadResult,
  moveBy,
  moveWith,
  overlaps,
  pressKey,
  submitWithKey,
  tileValue,
  waitForExam,
} from '../lib/exam.js';
import {
  byText,
  clickButton,
  core,
  coreState,
  textOf,
  waitForGone,
  waitForPainted,
  waitForShown,
} from '../lib/page.js';
import { isAlive } from '../lib/procfs.js';
import { settled } from '../lib/settle.js';
import { waitFor } from '../lib/process.js';
import { deviceRows, signedInStudent, stateWhen } from '../lib/student.js';

const [WIDE] = SCREEN_SIZES;
const STUDENT = { name: 'Tunde Bakare', email: 'tunde.bakare@example.test' };
const SUBJECTS = ['english', 'mathematics', 'physics', 'chemistry'];
const TARGET = 280;

const serverData = makeTempDir('devserver');
let server;
let app; // the window of the current journey
let home; // the student's HOME, kept from one journey to the next
let questionCounts; // questions per subject in the downloaded bank

// What the dev server has recorded, read from its own database.
const serverRows = (sql) => serverRowsOf(serverData, sql);
const serverSessions = () =>
  serverRows('SELECT id, type, correct, total FROM sessions ORDER BY received_at');
const serverFlags = () => serverRows('SELECT question_id, reason, note FROM flags');

// Moves the start of a session in the student's own database while the app is
// closed. Both values are checked before they become part of the statement.
function setStartedAt(sessionId, startedAt) {
  assert.match(sessionId, /^[0-9a-f-]{36}$/);
  assert.match(startedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  const dir = path.join(home, '.local/share/ng.kestrelapp.desktop/db');
  // The database that holds the session: a HOME may also hold the file of a
  // student an earlier journey left in the shared keyring.
  const holds = (f) =>
    execFileSync('sqlite3', ['-readonly', path.join(dir, f), `SELECT COUNT(*) FROM sessions WHERE id = '${sessionId}';`], {
      encoding: 'utf8',
    }).trim() === '1';
  const files = fs.readdirSync(dir).filter((f) => /^ks_\w+SQLite\.db$/.test(f) && holds(f));
  assert.equal(files.length, 1, `one student database in ${dir} holds the session: ${files}`);
  const changed = execFileSync(
    'sqlite3',
    [
      path.join(dir, files[0]),
      `UPDATE sessions SET started_at = '${startedAt}' WHERE id = '${sessionId}' AND status = 'active'; SELECT changes();`,
    ],
    { encoding: 'utf8' },
  );
  assert.equal(changed.trim(), '1', 'the active mock was moved');
}

// Where the router put the page, and which screen root it shows.
async function whereAmI(driver) {
  return driver.executeScript(
    `const roots = ['practice-screen', 'exam-screen', 'results-screen', 'main-layout'];
     return location.pathname + location.search + ' showing ' +
       (roots.filter((id) => document.getElementById(id)).join(', ') || 'no screen');`,
  );
}

async function expectScreen(driver, css, options = {}) {
  try {
    return await waitForShown(driver, css, { timeout: 20000, ...options });
  } catch (err) {
    throw new Error(`${err.message}; the app is at ${await whereAmI(driver).catch(() => '?')}`);
  }
}

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Opens /practice; resolves with 'screen' once the practice screen is drawn, or
// with 'placeholder' while the route still shows its stand-in (the caller then
// opens the exam by address and says so).
async function openPractice(driver) {
  await driver.get('kestrel://app/practice');
  const shown = await waitFor(
    () =>
      driver.executeScript(
        `if (document.getElementById('practice-screen')) return 'screen';
         const h = document.querySelector('#kestrel-app main h1');
         return h && h.textContent.trim() === 'practice' ? 'placeholder' : false;`,
      ),
    {
      timeout: 20000,
      what: `the practice route to draw; at ${await whereAmI(driver)}`,
    },
  );
  if (shown === 'placeholder') {
    console.log('# the practice route is still a placeholder: the exam is opened by address');
  }
  return shown;
}

// The accuracy as the results screen rounds it (halves up).
const accuracy = (correct, total) => (total === 0 ? 0 : Math.floor((correct / total) * 100 + 0.5));

// The results screen of a submitted session agrees with the core's result.
async function checkResultsScreen(driver, result, { mock }) {
  await expectScreen(driver, '#results-screen');
  // Settled once the XP banner is drawn: it waits for the counted progress,
  // which the screen asks for only after the score is painted.
  await waitFor(
    async () => {
      const shown = await textOf(driver, '#results-screen');
      return !/Loading your results/.test(shown) && /XP earned/.test(shown);
    },
    { what: 'the results and their XP banner' },
  );
  const text = await textOf(driver, '#results-screen');
  const { correct, wrong, unanswered, total, score400 } = result;
  assert.match(text, new RegExp(`out of\\s+${mock ? 400 : total}\\b`), text);
  const big = mock ? score400 : correct;
  assert.match(text, new RegExp(`(^|\\s)${big}\\s+out of`), `the big number ${big}: ${text}`);
  assert.match(text, new RegExp(`${accuracy(correct, total)}% correct`));
  if (mock) assert.match(text, new RegExp(`target ${TARGET}`));
  assert.equal(await tileValue(driver, '#results-screen', 'Correct'), String(correct));
  assert.equal(await tileValue(driver, '#results-screen', 'Wrong'), String(wrong));
  assert.equal(await tileValue(driver, '#results-screen', 'Skipped'), String(unanswered));
  return text;
}

before(async () => {
  server = await startDevServerWhenFree({ dataDir: serverData });
});
after(async () => {
  await stopApp();
  await server?.stop();
});

// Stops the window of the journey before, whatever state it was left in.
async function stopApp() {
  await app?.stop();
  app = null;
}

describe('a practice session, by mouse and by keyboard', () => {
  let sessionId;
  let total;
  // Question id → { chosen, correct } as the screen showed them.
  const given = new Map();

  before(async () => {
    const student = await signedInStudent({
      student: STUDENT,
      subjects: SUBJECTS,
      targetScore: TARGET,
    });
    app = student.app;
    home = app.home;
    questionCounts = student.questionCounts;
  });

  // The option the screen marks correct once the question is answered.
  async function shownCorrectLetter(driver) {
    const marked = await driver.findElements(By.css('.option-item.correct[data-test^="option-"]'));
    assert.equal(marked.length, 1, 'exactly one option is marked correct');
    return (await marked[0].getAttribute('data-test')).replace('option-', '');
  }

  async function answerAndRecord(driver, letter, by) {
    const id = await answer(driver, letter, { by });
    const correct = await waitFor(() => shownCorrectLetter(driver), {
      what: 'the marked options',
    });
    given.set(id, {
      chosen: LETTERS.indexOf(letter),
      correct: LETTERS.indexOf(correct),
    });
    return id;
  }

  // The way-on bar's verdict on the answer just given: plain, and not the same for right and wrong.
  async function expectVerdict(driver, chosen, correct) {
    const verdict = await waitForShown(driver, '[data-test="verdict"]');
    const right = chosen === correct;
    assert.equal(await verdict.getAttribute('data-verdict'), right ? 'right' : 'wrong');
    const text = (await verdict.getText()).replace(/\s+/g, ' ');
    assert.equal(
      text,
      right
        ? `Right answer You chose ${chosen}.`
        : `Wrong answer You chose ${chosen}; the right answer is ${correct}.`,
    );
  }

  test('the practice screen starts an untimed session on the chosen subject', async () => {
    const { driver } = app;
    if ((await openPractice(driver)) === 'screen') {
      await waitForPainted(driver);
      const card = await waitForShown(driver, '[data-test="subject-card-mathematics"]', {
        enabled: true,
      });
      await saveScreenAtBothSizes(driver, 'practice');
      await card.click();
      await (
        await waitForShown(driver, '[data-test="start-practice"]', {
          enabled: true,
        })
      ).click();
    } else {
      await driver.get('kestrel://app/exam/practice?subject=mathematics');
    }
    const snap = await waitForExam(driver);
    assert.equal(snap.session.type, 'practice');
    assert.deepEqual(snap.session.subjects, ['mathematics']);
    assert.equal(snap.deadline, null, 'a practice session has no deadline');
    assert.equal((await driver.findElements(By.css('[data-test="exam-timer"]'))).length, 0);
    total = snap.totalQuestions;
    assert.equal(total, Math.min(20, questionCounts.mathematics));
    sessionId = snap.session.id;
    assert.match(await textOf(driver, '[data-test="position"]'), new RegExp(`^1 / ${total}$`));
    // Practice keeps its hints.
    if (snap.currentQuestion.difficulty) {
      await waitForShown(driver, '[data-test="chip-difficulty"]');
    }
    // The way on is on screen at every size, without scrolling.
    await waitForPainted(driver);
    await expectInSight(
      driver,
      ['[data-test="prev"]', '[data-test="next"]', '[data-test="submit-early"]'],
      SCREEN_SIZES,
      'the first practice question',
    );
    await saveScreenAtBothSizes(driver, 'exam-practice-start');
  });

  test('an answer by mouse is marked at once, final, and its explanation follows', async () => {
    const { driver } = app;
    const id = await answerAndRecord(driver, 'A', 'mouse');
    const panel = await waitForShown(driver, '#explanation-panel');
    const { correct } = given.get(id);
    await expectVerdict(driver, 'A', LETTERS[correct]);
    assert.match(await textOf(driver, '[data-test="option-A"]'), /Your answer/);
    // The way on took the keyboard, so Enter would go on.
    assert.equal(
      await driver.executeScript('return document.activeElement?.dataset.test ?? null;'),
      'next',
    );
    // The explanation sits under the options, over none of them, and the way on stays in sight.
    await waitForPainted(driver);
    await expectInSight(
      driver,
      ['[data-test="next"]', '[data-test="verdict"]', '[data-test="option-A"]'],
      SCREEN_SIZES,
      'the way on with the explanation open',
    );
    assert.deepEqual(await overlaps(driver, '#explanation-panel', '.option-item'), []);
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'explanation-panel');

    // The tutor answers from the question. Typing there is not taken as shortcuts:
    // the "e" and "n" of the question would otherwise close the panel and move on.
    const correctOption = (await textOf(driver, '[data-test="explanation-correct"]')).replace(
      /^Correct: [A-D]\. /,
      '',
    );
    const explanation = (await textOf(driver, '[data-test="explanation-text"]')).trim();
    await (await centred(driver, await waitForShown(driver, '[data-test="tab-tutor"]'))).click();
    const box = await waitForShown(driver, '[data-test="tutor-input"]', {
      enabled: true,
    });
    await box.sendKeys('Can you explain this one again?', Key.ENTER);
    const reply = await waitFor(
      async () => {
        for (const el of await driver.findElements(
          By.css('[data-test="tutor-message"][data-role="assistant"]:not(.pending)'),
        )) {
          const text = await el.getText();
          if (text.trim()) return text;
        }
        return false;
      },
      { timeout: 20000, what: "the tutor's reply" },
    );
    assert.match(
      reply,
      new RegExp(`The correct answer is ([A-D]\\. )?${escapeRegExp(correctOption)}\\.`),
    );
    assert.ok(reply.includes(explanation.split('\n')[0]), `reply: ${reply}`);
    assert.ok(!reply.includes('**'), 'the reply is formatted, not shown as markup');
    assert.equal((await current(driver)).index, 0);
    await (
      await centred(driver, await waitForShown(driver, '[data-test="tab-explanation"]'))
    ).click();
    await waitForShown(driver, '[data-test="explanation-tab"]');

    // Escape closes the panel and nothing else.
    await pressKey(driver, Key.ESCAPE);
    await waitForGone(driver, '#explanation-panel');
    assert.equal((await current(driver)).index, 0);

    // In practice the first answer stands: another option changes nothing. The page
    // tells the core of each step in order, so once the core has the move that follows,
    // a second answer, had one been sent, would be there too.
    await (await waitForShown(driver, '[data-test="option-B"]')).click();
    await pressKey(driver, 'c');
    await moveBy(driver, 'n', 1);
    assert.equal((await current(driver)).answers[id], 0);
    // N went on with nothing to close: the next question waits for its answer.
    assert.equal((await driver.findElements(By.css('[data-test="verdict"]'))).length, 0);
    await moveBy(driver, 'p', 0);
  });

  test('the keys answer, move, mark and toggle the explanation', async () => {
    const { driver } = app;
    await moveBy(driver, 'n', 1);
    // The opposite verdict to the first answer's, so both are seen: the right
    // option when the first was wrong, another one when it was right.
    const [firstAnswer] = given.values();
    const { currentQuestion } = await coreState(driver, 'exam');
    const right = currentQuestion.correctIndex;
    const letter =
      firstAnswer.chosen === firstAnswer.correct ? LETTERS[(right + 1) % 4] : LETTERS[right];
    const second = await answerAndRecord(driver, letter, 'key');
    await expectVerdict(driver, letter, LETTERS[right]);
    const verdicts = new Set([...given.values()].map((g) => g.chosen === g.correct));
    assert.equal(verdicts.size, 2, 'one right and one wrong answer');
    await waitForShown(driver, '#explanation-panel');
    await pressKey(driver, 'e');
    await waitForGone(driver, '#explanation-panel');
    await pressKey(driver, 'e');
    await waitForShown(driver, '#explanation-panel');
    // Moving closes it.
    await moveBy(driver, 'p', 0);
    await waitForGone(driver, '#explanation-panel');
    await moveBy(driver, 'n', 1);
    // Enter goes on from an answered practice question, as N does.
    await moveBy(driver, Key.ENTER, 2);

    await pressKey(driver, 'm');
    const marked = await examWhen(driver, (s) => s.flaggedCount === 1, 'one marked question');
    assert.equal(marked.session.currentIndex, 2);
    await waitForShown(driver, byText('Marked', 'button'));
    const third = await answerAndRecord(driver, 'C', 'key');
    assert.deepEqual(marked.flagged, [third], 'the mark is on the question shown');
    assert.notEqual(second, third);
    await waitForShown(driver, '#explanation-panel');
    await pressKey(driver, Key.ESCAPE);
    await waitForGone(driver, '#explanation-panel');
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'exam-practice');
  });

  test('submitting early leads to the results, which agree with the answers given', async () => {
    const { driver } = app;
    const submitted = await submitWithKey(driver, {
      answered: given.size,
      total,
    });
    assert.equal(submitted, sessionId);

    const loaded = await loadResult(driver, sessionId);
    assert.equal(loaded.status, 'submitted');
    const expectCorrect = [...given.values()].filter((g) => g.chosen === g.correct).length;
    assert.deepEqual(
      Object.fromEntries(Object.entries(loaded.answers).filter(([, v]) => v !== null)),
      Object.fromEntries([...given].map(([id, g]) => [id, g.chosen])),
    );
    const { result } = loaded;
    assert.deepEqual(
      {
        correct: result.correct,
        wrong: result.wrong,
        unanswered: result.unanswered,
        total: result.total,
      },
      {
        correct: expectCorrect,
        wrong: given.size - expectCorrect,
        unanswered: total - given.size,
        total,
      },
    );
    for (const [id, g] of given) {
      const q = loaded.questions.find((x) => x.id === id);
      assert.equal(q.correctIndex, g.correct, `the screen marked ${id}'s right option`);
    }

    await checkResultsScreen(driver, result, { mock: false });
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'results');

    // The review marks each question as it went; a row lays its question open,
    // and from there its explanation opens.
    const statuses = await driver.executeScript(
      `return [...document.querySelectorAll('[data-test="review-row"]')]
         .map((row) => row.getAttribute('data-status'));`,
    );
    const outcomes = [...given.values()].map((g) => (g.chosen === g.correct ? 'correct' : 'wrong'));
    assert.deepEqual(statuses, [...outcomes, ...Array(total - given.size).fill('skipped')]);
    const rows = await driver.findElements(By.css('[data-test="review-row"]'));
    await rows[1].click();
    await (await waitForShown(driver, '[data-test="review-explain"]')).click();
    const panel = await waitForShown(driver, '#explanation-panel');
    const { correct } = [...given.values()][1];
    assert.match(
      await panel.findElement(By.css('[data-test="explanation-correct"]')).getText(),
      new RegExp(`^Correct: ${LETTERS[correct]}\\. `),
    );
    await saveScreenAt(driver, 'results-review', WIDE);
    await (await waitForShown(driver, '[data-test="explanation-close"]')).click();
    await waitForGone(driver, '#explanation-panel');

    // The outbox delivered the session after the submit.
    const delivered = await waitFor(
      () => serverSessions().find((s) => s.id === sessionId) ?? false,
      { what: 'the practice session on the server' },
    );
    assert.deepEqual(
      {
        type: delivered.type,
        correct: delivered.correct,
        total: delivered.total,
      },
      { type: 'practice', correct: expectCorrect, total },
    );
  });
});

// The mock's subject tabs as [subject, answered count] in their order.
async function subjectTabCounts(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll('[role="tab"][data-test^="subject-tab-"]')].map((t) => [
       t.dataset.test.replace('subject-tab-', ''), t.querySelector('.count').textContent.trim()]);`,
  );
}

// Position in the mock → option index and question id, as answered on screen.
const chosen = new Map();
const ids = new Map();
let mockId;

describe('a mock begun, then left by closing the window', () => {
  before(() => assert.ok(app, 'needs the signed-in student of the practice journey'));

  test('begins with the two-hour countdown and a navigator by subject', async () => {
    const { driver } = app;
    if ((await openPractice(driver)) === 'screen') {
      await (await waitForShown(driver, '[data-test="practice-tab-weak"]')).click();
      await waitForShown(driver, '#practice-panel-weak');
      await saveScreenAtBothSizes(driver, 'practice-weak');
      await (await waitForShown(driver, '[data-test="practice-tab-mock"]')).click();
      // The full mock's size, whatever the bank holds: 60 English and 40 for each other.
      assert.match(await textOf(driver, '[data-test="mock-size"]'), /up to 180 questions/);
      assert.match(await textOf(driver, '[data-test="mock-subjects"]'), /^4 subjects$/);
      const begin = await waitForShown(driver, '[data-test="begin-mock"]', {
        enabled: true,
      });
      await saveScreenAtBothSizes(driver, 'practice-mock');
      await begin.click();
    } else {
      await driver.get('kestrel://app/exam/mock');
    }
    const snap = await waitForExam(driver);
    assert.equal(snap.session.type, 'mock');
    assert.deepEqual(snap.session.subjects, SUBJECTS);
    // The sample bank fills a whole mock: 60 English and 40 in each other subject.
    const sizes = SUBJECTS.map((s) => (s === 'english' ? 60 : 40));
    for (const [i, s] of SUBJECTS.entries()) assert.ok(questionCounts[s] >= sizes[i], s);
    assert.equal(snap.totalQuestions, 180);
    const left = (snap.deadline - Date.now()) / 1000;
    assert.ok(left > 7100 && left <= 7200, `${left} s left`);
    assert.match(await textOf(driver, '[data-test="exam-timer"]'), /(2:00:00|1:59:\d\d)/);

    // Laid out like the real CBT: no topic or difficulty hints, the subjects
    // always on screen with their answered counts, the way on at every size.
    assert.equal((await driver.findElements(By.css('[data-test="chip-difficulty"]'))).length, 0);
    assert.equal((await driver.findElements(By.css('[data-test="chip-topic"]'))).length, 0);
    assert.deepEqual(
      await subjectTabCounts(driver),
      SUBJECTS.map((s, i) => [s, `0/${sizes[i]}`]),
    );
    await waitForPainted(driver);
    await expectInSight(
      driver,
      [
        '[data-test="prev"]',
        '[data-test="next"]',
        '[data-test="submit-early"]',
        '[data-test="subject-tab-physics"]',
      ],
      SCREEN_SIZES,
      'the first mock question',
    );
    await saveScreenAtBothSizes(driver, 'exam-mock-start');

    // More than 20 questions: the navigator starts collapsed.
    const toggle = await waitForShown(driver, '[data-test="navigator-toggle"]');
    assert.equal(await toggle.getAttribute('aria-expanded'), 'false');
    await (await centred(driver, toggle)).click();
    const tabs = await driver.findElements(By.css('[data-test^="navigator-tab-"]'));
    assert.deepEqual(
      await Promise.all(tabs.map((el) => el.getAttribute('data-test'))),
      SUBJECTS.map((s) => `navigator-tab-${s}`),
    );
    const bubbles = async () =>
      driver.executeScript(
        `return [...document.querySelectorAll('[data-test="navigator-bubble"]')]
             .map((b) => b.textContent.trim());`,
      );
    const numbers = (n) => Array.from({ length: n }, (_, i) => String(i + 1));
    assert.deepEqual(await bubbles(), numbers(sizes[0]));
    // Another subject's tab renumbers from 1 without moving.
    await (
      await centred(driver, await waitForShown(driver, '[data-test="navigator-tab-physics"]'))
    ).click();
    assert.deepEqual(await bubbles(), numbers(sizes[2]));
    assert.equal((await current(driver)).index, 0);

    // Its second bubble goes to physics question 2.
    const target = sizes[0] + sizes[1] + 1;
    const second = await driver.findElements(By.css('[data-test="navigator-bubble"]'));
    await moveWith(
      driver,
      async () => (await centred(driver, second[1])).click(),
      target,
      'the physics bubble 2',
    );
    assert.match(await textOf(driver, '[data-test="position"]'), /^2 \/ \d+ · Physics$/);
    ids.set(target, await answer(driver, 'A', { by: 'mouse' }));
    chosen.set(target, 0);
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'exam-mock');
  });

  test('the calculator takes the keyboard and leaves the options in sight', async () => {
    const { driver } = app;
    const at = (await current(driver)).index;
    await (await waitForShown(driver, '[data-test="open-calculator"]')).click();
    await waitForShown(driver, '[data-test="calculator"]');
    // The keyboard is inside it, not on a close control.
    const focused = await driver.executeScript(
      `const a = document.activeElement;
       return a && a.closest('[data-test="calculator"]') ? a.getAttribute('aria-label') || a.tagName : null;`,
    );
    assert.equal(focused, 'Calculator display');
    await driver.actions().sendKeys('12*3', Key.ENTER).perform();
    await waitFor(async () => (await textOf(driver, '[data-test="calculator-display"]')) === '36', {
      what: '12*3 Enter to show 36',
    });
    await waitForShown(driver, '[data-test="calculator"]');
    await driver.actions().sendKeys(Key.BACK_SPACE, '5', '+', '1', '=').perform();
    await waitFor(async () => (await textOf(driver, '[data-test="calculator-display"]')) === '6', {
      what: 'the sum 5+1 after a Backspace',
    });
    // Tab stays inside it.
    for (let i = 0; i < 25; i++) await driver.actions().sendKeys(Key.TAB).perform();
    assert.equal(
      await driver.executeScript(
        'return !!document.activeElement?.closest(\'[data-test="calculator"]\');',
      ),
      true,
      'the focus stayed in the calculator',
    );
    // Docked beside the question: over no option and clear of the way-on bar, at both sizes.
    await waitForPainted(driver);
    for (const size of SCREEN_SIZES) {
      await resizeWindow(driver, size);
      for (const under of ['.option-item', '.bottom-bar', '[data-test="question"]']) {
        const hit = await overlaps(driver, '[data-test="calculator"]', under);
        assert.deepEqual(hit, [], `the calculator over ${under} at ${size.width}x${size.height}`);
      }
    }
    // Its backdrop only catches a click beside it; it draws nothing.
    const clear = '.modal-backdrop.docked';
    await expectInSight(
      driver,
      ['[data-test="next"]', '[data-test="calculator"]'],
      SCREEN_SIZES,
      'the calculator and the way on',
      { clear },
    );
    // A question with a passage or a diagram may put its options below the fold;
    // brought into view as a student scrolls to them, the calculator covers none.
    for (const size of SCREEN_SIZES) {
      await resizeWindow(driver, size);
      for (const letter of LETTERS) {
        const css = `[data-test="option-${letter}"]`;
        await centred(driver, await driver.findElement(By.css(css)));
        const seen = await inSight(driver, css, clear);
        assert.equal(seen, 'ok', `${css} with the calculator open at ${size.width}x${size.height}`);
      }
    }
    await resizeWindow(driver, SCREEN_SIZES[0]);
    await saveScreenAtBothSizes(driver, 'exam-calculator');
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitForGone(driver, '[data-test="calculator"]');
    assert.equal((await current(driver)).index, at, 'the keys typed moved no question');
  });

  test('answers change freely, and a mark is kept with them', async () => {
    const { driver } = app;
    await (
      await centred(driver, await waitForShown(driver, '[data-test="navigator-tab-english"]'))
    ).click();
    const first = (await driver.findElements(By.css('[data-test="navigator-bubble"]')))[0];
    await moveWith(
      driver,
      async () => (await centred(driver, first)).click(),
      0,
      'the English bubble 1',
    );
    ids.set(0, await answer(driver, 'C', { by: 'key' }));
    // A mock answer can be replaced until the end.
    assert.equal(await answer(driver, 'B', { by: 'key' }), ids.get(0));
    chosen.set(0, 1);
    await moveBy(driver, 'n', 1);
    ids.set(1, await answer(driver, 'D', { by: 'mouse' }));
    chosen.set(1, 3);
    await pressKey(driver, 'f');
    await examWhen(driver, (s) => s.flagged.includes(ids.get(1)), 'question 2 marked');
    assert.match(
      await textOf(driver, '[data-test="navigator-toggle"]'),
      /3\/\d+ answered · 1 marked/,
    );
    assert.deepEqual((await subjectTabCounts(driver)).slice(0, 3), [
      ['english', '2/60'],
      ['mathematics', '0/40'],
      ['physics', '1/40'],
    ]);
    // The subject tabs are a tab list: an arrow key goes to the next subject in
    // one step, and back lands on the question left there.
    await driver.executeScript(
      'document.querySelector(\'[data-test="subject-tab-english"]\').focus();',
    );
    await driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
    await examWhen(driver, (s) => s.session.currentIndex === 60, 'the first Mathematics question');
    assert.match(await textOf(driver, '[data-test="position"]'), /^1 \/ 40 · Maths$/);
    await driver.actions().sendKeys(Key.ARROW_LEFT).perform();
    await examWhen(driver, (s) => s.session.currentIndex === 1, 'back to English question 2');
    await settled(driver);

    // The top bar's back button asks first; "Stay" keeps the student where they were.
    await (await waitForShown(driver, '[data-test="exit-exam"]')).click();
    const leave = await waitForShown(driver, '[data-test="leave-dialog"]');
    const leaveText = await leave.getText();
    assert.match(leaveText, /Leave this exam\?/);
    assert.match(leaveText, /but the timer keeps running, just like the real CBT\./);
    await clickButton(driver, 'Stay');
    await waitForGone(driver, '[data-test="leave-dialog"]');
    assert.equal((await current(driver)).index, 1);
    assert.match(await driver.executeScript('return location.pathname;'), /^\/exam\/mock$/);
  });

  test('closing the window ends the program', async () => {
    const { driver, pid } = app;
    // Once the autosave has written the last change, the close itself must lose nothing more.
    const given = (answers) =>
      Object.fromEntries(Object.entries(answers).filter(([, v]) => v !== null));
    const { session, flagged } = await coreState(driver, 'exam');
    const userId = (await coreState(driver, 'user')).userId;
    let row;
    await waitFor(
      () => {
        [row] = deviceRows(
          home,
          userId,
          `SELECT answers, flagged, current_index FROM sessions WHERE id = '${session.id}'`,
        );
        return (
          row &&
          isDeepStrictEqual(given(JSON.parse(row.answers)), given(session.answers)) &&
          isDeepStrictEqual(JSON.parse(row.flagged), flagged) &&
          row.current_index === session.currentIndex
        );
      },
      { timeout: 10000, what: 'the autosave of the last change' },
    ).catch((err) => {
      const held = {
        answers: session.answers,
        flagged,
        currentIndex: session.currentIndex,
      };
      throw new Error(`${err.message}: saved ${JSON.stringify(row)}, held ${JSON.stringify(held)}`);
    });
    await driver.close();
    await waitFor(() => !isAlive(pid), {
      timeout: 15000,
      what: 'the program to end',
    });
  });
});

let reported; // the question reported offline

describe('the mock resumed without a network', () => {
  before(async () => {
    assert.ok(home, 'needs the student of the journeys before');
    await stopApp();
    app = await launchApp({ home, offline: true });
  });

  test('the mock resumes with its answers, mark and running clock', async () => {
    const { driver } = app;
    await expectScreen(driver, '#main-layout');
    assert.equal((await coreState(driver, 'network')).isOnline, false);
    await driver.get('kestrel://app/exam/mock?resume=1');
    const snap = await waitForExam(driver);
    mockId = snap.session.id;
    assert.equal(snap.session.type, 'mock');
    const kept = Object.fromEntries(
      Object.entries(snap.session.answers).filter(([, v]) => v !== null),
    );
    assert.deepEqual(kept, Object.fromEntries([...chosen].map(([i, v]) => [ids.get(i), v])));
    assert.deepEqual(snap.flagged, [ids.get(1)]);
    const left = (snap.deadline - Date.now()) / 1000;
    assert.ok(left < 7200 && left > 6600, `${left} s left`);
    // The screen shows what the core kept: the chosen option of the question shown.
    const index = snap.session.currentIndex;
    assert.ok(chosen.has(index), `resumed at question ${index + 1}, the last one answered`);
    const option = await waitForShown(driver, `[data-test="option-${LETTERS[chosen.get(index)]}"]`);
    assert.equal(await option.getAttribute('aria-pressed'), 'true');
  });

  test('a question reported offline waits in the outbox', async () => {
    const { driver } = app;
    await moveBy(driver, 'p', 0);
    const before = (await coreState(driver, 'sync')).pendingCount;
    await (await waitForShown(driver, '[data-test="open-report"]')).click();
    const dialog = await waitForShown(driver, '[data-test="report-dialog"]');
    const send = await dialog.findElement(
      By.xpath(".//button[normalize-space(.)='Submit Report']"),
    );
    assert.equal(await send.isEnabled(), false, 'no report without a reason');
    await (await waitForShown(driver, '[data-test="reason-typo"]')).click();
    await dialog.findElement(By.css('textarea')).sendKeys('Option C is misspelt');
    await send.click();
    await waitForShown(driver, byText("Thanks — we'll review this question."));
    await waitForGone(driver, '[data-test="report-dialog"]');
    reported = ids.get(0);
    await stateWhen(driver, 'sync', (s) => s.pendingCount === before + 1, {
      what: 'the report in the outbox',
    });
    assert.deepEqual(serverFlags(), [], 'nothing reached the server');
  });

  test('the mock submitted offline is scored out of 400', async () => {
    const { driver } = app;
    const total = (await coreState(driver, 'exam')).totalQuestions;
    assert.equal(await submitWithKey(driver, { answered: chosen.size, total }), mockId);
    const loaded = await loadResult(driver, mockId);
    const { result } = loaded;
    let expectCorrect = 0;
    for (const [i, option] of chosen) {
      const q = loaded.questions[i];
      assert.equal(q.id, ids.get(i));
      if (q.correctIndex === option) expectCorrect += 1;
    }
    assert.equal(result.correct, expectCorrect);
    assert.equal(result.wrong, chosen.size - expectCorrect);
    assert.equal(result.unanswered, total - chosen.size);
    // Subjects in the order they first occur; the object's own key order is lost on the way.
    assert.deepEqual(result.subjectOrder, SUBJECTS);
    assert.deepEqual(Object.keys(result.bySubject).sort(), [...SUBJECTS].sort());
    const sum = Object.values(result.bySubject).reduce((a, s) => a + s.score, 0);
    assert.equal(result.score400, sum);
    assert.ok(result.score400 >= 0 && result.score400 <= 400);
    assert.equal(loaded.synced, 0, 'not confirmed while offline');

    const text = await checkResultsScreen(driver, result, { mock: true });
    assert.match(text, /confirmed when you're back online/);
    // The breakdown follows the mock's subject order, each out of 100.
    const breakdown = text.slice(text.indexOf('Subject Breakdown'));
    const at = ['English Language', 'Mathematics', 'Physics', 'Chemistry'].map((label) =>
      breakdown.indexOf(label),
    );
    assert.ok(
      at.every((i, k) => i >= 0 && (k === 0 || i > at[k - 1])),
      `breakdown order: ${breakdown}`,
    );
    for (const subject of SUBJECTS) {
      const { correct, total, score } = result.bySubject[subject];
      assert.match(breakdown, new RegExp(`${correct}/${total}\\s*\\(${score}/100\\)`));
    }
    await waitForPainted(driver);
    await saveScreenAtBothSizes(driver, 'results-mock');
    assert.equal(serverSessions().filter((s) => s.id === mockId).length, 0);
  });
});

describe('back online', () => {
  before(async () => {
    assert.ok(mockId, 'needs the mock submitted offline');
    await stopApp();
    app = await launchApp({ home });
  });

  test('the start-up sync delivers the report and the mock', async () => {
    const { driver } = app;
    await expectScreen(driver, '#main-layout');
    // Nobody asks: the sync at start-up delivers what waited.
    await waitFor(() => serverFlags().length > 0, {
      timeout: 30000,
      what: 'the report on the server',
    });
    await stateWhen(driver, 'sync', (s) => s.pendingCount === 0 && !s.isSyncing, {
      what: 'the outbox to empty',
    });
    assert.deepEqual(serverFlags(), [
      { question_id: reported, reason: 'typo', note: 'Option C is misspelt' },
    ]);
    const mock = serverSessions().find((s) => s.id === mockId);
    assert.ok(mock, 'the mock reached the server');
    assert.equal(mock.type, 'mock');
    const loaded = await loadResult(driver, mockId);
    assert.equal(loaded.synced, 1, 'the server confirmed the mock');
  });

  test('a mock left, whose two hours ran out meanwhile, is submitted on entry, time capped', async () => {
    let { driver } = app;
    await driver.get('kestrel://app/exam/mock');
    const { session } = await waitForExam(driver);
    const answered = await answer(driver, 'A', { by: 'key' });
    // "Leave" saves at once and keeps the session for later.
    await (await waitForShown(driver, '[data-test="exit-exam"]')).click();
    await waitForShown(driver, '[data-test="leave-dialog"]');
    await clickButton(driver, 'Leave');
    await expectScreen(driver, '#main-layout');
    assert.equal(await driver.executeScript('return location.pathname;'), '/home');
    const waiting = await core(driver, 'exam', 'activeSummary');
    assert.equal(waiting?.id, session.id, 'the left mock waits to be resumed');
    await stopApp();

    // The clock moment no journey can wait for: the mock began 2 h 5 min ago.
    const startedAt = new Date(Date.now() - (2 * 3600 + 5 * 60) * 1000).toISOString();
    setStartedAt(session.id, startedAt);

    app = await launchApp({ home });
    driver = app.driver;
    await expectScreen(driver, '#main-layout');
    // The notice lasts only until the results replace the exam, which can be
    // quicker than a driver round trip: the page itself watches for it while
    // the app moves there (as the dashboard's resume link would).
    const notice = await driver.executeAsyncScript(
      `const [path, text, timeUp, done] = arguments;
       const seen = () => document.body.innerText.includes(text);
       let early = false;
       const observer = new MutationObserver(() => {
         if (document.body.innerText.includes(timeUp)) early = true;
         if (seen()) finish(!early);
       });
       const timer = setTimeout(() => finish(false), 15000);
       function finish(result) {
         observer.disconnect();
         clearTimeout(timer);
         done(result);
       }
       observer.observe(document.body, { childList: true, subtree: true, characterData: true });
       const host = [...document.querySelectorAll('*')].find((el) => el.__vue_app__);
       host.__vue_app__.config.globalProperties.$router.push(path);`,
      '/exam/mock?resume=1',
      'Time ran out while you were away. Submitting…',
      "Time's up! Submitting your exam…",
    );
    // And only that: no countdown of its own ran out before the notice.
    assert.equal(
      notice,
      true,
      "the expired mock says it is being submitted, with no time's-up first",
    );
    await waitFor(
      async () =>
        (await driver.executeScript('return location.pathname;')) === `/exam/results/${session.id}`,
      { timeout: 20000, what: 'the results of the expired mock' },
    );
    const loaded = await loadResult(driver, session.id);
    assert.equal(loaded.status, 'submitted');
    assert.equal(loaded.elapsed, 7200, 'the time used stops at the limit');
    assert.deepEqual(
      Object.keys(loaded.answers).filter((id) => loaded.answers[id] !== null),
      [answered],
    );
    await checkResultsScreen(driver, loaded.result, { mock: true });
    assert.equal(await tileValue(driver, '#results-screen', 'Time Used'), '2h 0m');
  });
});
