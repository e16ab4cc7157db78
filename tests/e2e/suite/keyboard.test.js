// A whole mock by keyboard alone, as a student who never touches the mouse
// sits it: once the mock is begun, every step is a key press sent through
// WebDriver to whatever holds the focus: the option letters answer, N, P and
// the arrows move, the subject tabs change subject with the arrow keys, Home
// and End, the calculator opens from its button and closes with Escape, M
// marks, S opens the submit dialog, and the results' review opens a question's
// explanation. At each step the focus must be visible and where the student
// expects it, back on the opener whenever a dialog closes. Mock questions are
// drawn at random: only positions, subjects and counts are checked, never a
// question's text or its right answer.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { SCREEN_SIZES, resizeWindow, saveScreenAt } from '../lib/artifacts.js';
import { startDevServerWhenFree } from '../lib/devserver.js';
import { makeTempDir } from '../lib/env.js';
import { examWhen, waitForExam } from '../lib/exam.js';
import { coreState, textOf, waitForGone, waitForShown } from '../lib/page.js';
import { waitFor } from '../lib/process.js';
import { settled } from '../lib/settle.js';
import { signedInStudent } from '../lib/student.js';

const [WIDE, SMALL] = SCREEN_SIZES;
const STUDENT = { name: 'Ifeoma Nwosu', email: 'ifeoma.nwosu@example.test' };
const SUBJECTS = ['english', 'mathematics', 'physics', 'chemistry'];
// Where each subject's questions begin in the mock: 60 English, then 40 each.
const FIRST = { english: 0, mathematics: 60, physics: 100, chemistry: 140 };

let server;
let app;

before(async () => {
  server = await startDevServerWhenFree({ dataDir: makeTempDir('devserver') });
  ({ app } = await signedInStudent({ student: STUDENT, subjects: SUBJECTS }));
});
after(async () => {
  await app?.stop();
  await server?.stop();
});

// Keys as the keyboard sends them, to whatever holds the focus (no blur first).
const press = (driver, ...keys) => driver.actions().sendKeys(...keys).perform();
const shiftTab = (driver) =>
  driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();

// What holds the focus, and whether a student can see it: the element matches
// :focus-visible, draws a ring (outline or shadow) and lies inside the window.
function focusNow(driver) {
  return driver.executeScript(
    `const a = document.activeElement;
     if (!a || a === document.body) return null;
     const s = getComputedStyle(a);
     const r = a.getBoundingClientRect();
     return {
       html: a.outerHTML.slice(0, 120),
       test: a.getAttribute('data-test'),
       id: a.id,
       visible: a.matches(':focus-visible'),
       ring: (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0) ||
         s.boxShadow !== 'none',
       inWindow: r.width > 0 && r.height > 0 && r.bottom > 0 && r.top < innerHeight &&
         r.right > 0 && r.left < innerWidth,
     };`,
  );
}

// Waits until the element matching `css` holds the focus, then checks it shows.
async function expectFocus(driver, css, what) {
  let last;
  await waitFor(
    async () => {
      last = await focusNow(driver);
      return driver.executeScript(
        'return !!document.activeElement && document.activeElement.matches(arguments[0]);',
        css,
      );
    },
    { timeout: 5000, what: `the focus on ${what}; it is on ${last?.html ?? 'the page'}` },
  );
  await settled(driver);
  const focus = await focusNow(driver);
  assert.ok(focus.visible && focus.ring, `the focus on ${what} shows: ${JSON.stringify(focus)}`);
  assert.ok(focus.inWindow, `the focus on ${what} is in the window: ${JSON.stringify(focus)}`);
  return focus;
}

// Presses Tab (or Shift+Tab) until `css` holds the focus; every stop on the
// way shows its focus too. Fails after `max` presses.
async function tabTo(driver, css, what, { max = 60, backwards = false } = {}) {
  for (let i = 0; i < max; i++) {
    await (backwards ? shiftTab(driver) : press(driver, Key.TAB));
    const here = await driver.executeScript(
      'return !!document.activeElement && document.activeElement.matches(arguments[0]);',
      css,
    );
    const focus = await focusNow(driver);
    assert.ok(
      focus?.visible,
      `Tab stop ${i + 1} on the way to ${what} shows: ${JSON.stringify(focus)}`,
    );
    if (here) return expectFocus(driver, css, what);
  }
  throw new Error(`${what} not reached in ${max} presses of Tab`);
}

const session = async (driver) => (await coreState(driver, 'exam')).session;

// A key that answers the current question: resolves with the answered id once the core holds it.
async function answerWith(driver, letter) {
  const before = await session(driver);
  const index = 'abcd'.indexOf(letter);
  await press(driver, letter);
  const snap = await examWhen(
    driver,
    (s) =>
      s.session.currentIndex === before.currentIndex &&
      Object.entries(s.session.answers).some(([id, v]) => v === index && before.answers[id] !== v),
    `the key "${letter}" to answer question ${before.currentIndex + 1}`,
  );
  return Object.entries(snap.session.answers).find(
    ([id, v]) => v === index && before.answers[id] !== v,
  )[0];
}

// A key that moves: resolves once the core and the page are at `index`.
async function moveTo(driver, keys, index, what) {
  await press(driver, ...keys);
  await examWhen(
    driver,
    (s) => s.session.currentIndex === index,
    `${what} to reach question ${index + 1}`,
  );
  await settled(driver);
}

// The selected subject tab and its count ("1/60"), as the tab row shows them.
function selectedTab(driver) {
  return driver.executeScript(
    `const t = document.querySelector('.subject-tabs [role="tab"][aria-selected="true"]');
     return t ? { id: t.id, count: t.querySelector('.count').textContent.trim(),
                  tabindex: t.getAttribute('tabindex') } : null;`,
  );
}

describe('a mock by keyboard alone', () => {
  const answered = new Map(); // position → question id

  test('begun from the practice screen, answered and moved with the exam keys', async () => {
    const { driver } = app;
    await resizeWindow(driver, WIDE);
    await driver.get('kestrel://app/practice');
    await (await waitForShown(driver, '[data-test="practice-tab-mock"]')).click();
    await (await waitForShown(driver, '[data-test="begin-mock"]', { enabled: true })).click();
    const snap = await waitForExam(driver);
    assert.equal(snap.session.type, 'mock');
    assert.deepEqual(snap.session.subjects, SUBJECTS);
    assert.equal(snap.session.currentIndex, 0);

    answered.set(0, await answerWith(driver, 'a'));
    assert.deepEqual(await selectedTab(driver), {
      id: 'subject-tab-english',
      count: '1/60',
      tabindex: '0',
    });
    await moveTo(driver, ['n'], 1, '"n"');
    answered.set(1, await answerWith(driver, 'b'));
    await moveTo(driver, [Key.ARROW_RIGHT], 2, 'the right arrow');
    await moveTo(driver, ['p'], 1, '"p"');
    await moveTo(driver, [Key.ARROW_RIGHT, Key.ARROW_LEFT], 1, 'right then left');
    assert.match(await textOf(driver, '[data-test="position"]'), /^2 \/ 60 · /);
    assert.equal((await selectedTab(driver)).count, '2/60');
  });

  test('the subject tabs change subject by arrows, Home and End, focus on the tab', async () => {
    const { driver } = app;
    // One Tab stop for the whole row: the selected subject's tab.
    await tabTo(driver, '#subject-tab-english', 'the English tab');
    const steps = [
      [Key.ARROW_RIGHT, 'mathematics', FIRST.mathematics],
      [Key.END, 'chemistry', FIRST.chemistry],
      [Key.ARROW_RIGHT, 'english', 1], // wraps, back where the student was in English
      [Key.ARROW_LEFT, 'chemistry', FIRST.chemistry],
      [Key.HOME, 'english', 1],
    ];
    for (const [key, subject, index] of steps) {
      await moveTo(driver, [key], index, `the key ${JSON.stringify(key)} on the subject tabs`);
      await expectFocus(driver, `#subject-tab-${subject}`, `the ${subject} tab`);
      const tab = await selectedTab(driver);
      assert.equal(tab.id, `subject-tab-${subject}`);
      assert.equal(tab.tabindex, '0');
      const others = await driver.executeScript(
        `return [...document.querySelectorAll('.subject-tabs [role="tab"][aria-selected="false"]')]
           .map((t) => t.getAttribute('tabindex'));`,
      );
      assert.deepEqual(others, ['-1', '-1', '-1']);
    }
    // Back on English question 2, the answers kept.
    const s = await session(driver);
    assert.equal(s.answers[answered.get(0)], 0);
    assert.equal(s.answers[answered.get(1)], 1);
  });

  test('the calculator opens from its button, works by keys, gives the focus back', async () => {
    const { driver } = app;
    await tabTo(driver, '[data-test="open-calculator"]', 'the Calc button');
    await press(driver, Key.ENTER);
    await waitForShown(driver, '[data-test="calculator"]');
    await expectFocus(driver, '[data-test="calculator"] .screen', 'the calculator display');
    await press(driver, '7', '*', '6', Key.ENTER);
    await waitFor(async () => (await textOf(driver, '[data-test="calculator-display"]')) === '42', {
      what: '7*6 Enter to show 42',
    });
    // Tab goes round its keys and never leaves it.
    for (let i = 0; i < 22; i++) await press(driver, Key.TAB);
    const inside = await driver.executeScript(
      'return !!document.activeElement?.closest(\'[data-test="calculator"]\');',
    );
    assert.equal(inside, true, 'the focus stayed in the calculator');
    await shiftTab(driver);
    assert.ok((await focusNow(driver)).visible);
    await press(driver, Key.ESCAPE);
    await waitForGone(driver, '[data-test="calculator"]');
    await expectFocus(driver, '[data-test="open-calculator"]', 'the Calc button after Escape');
    assert.equal((await session(driver)).currentIndex, 1, 'the keys typed moved no question');
  });

  test('M marks the question, the focus staying put', async () => {
    const { driver } = app;
    await press(driver, 'm');
    await examWhen(
      driver,
      (s) => s.session.flagged.includes(answered.get(1)),
      'question 2 to be marked',
    );
    await waitFor(async () => (await textOf(driver, '[data-test="mark"]')).trim() === 'Marked', {
      what: 'the mark button to read "Marked"',
    });
    await expectFocus(driver, '[data-test="open-calculator"]', 'the Calc button after marking');
  });

  test('S opens the submit dialog on "Submit Now"; Escape gives the focus back', async () => {
    const { driver } = app;
    await press(driver, 's');
    const dialog = await waitForShown(driver, '[data-test="submit-dialog"]');
    await expectFocus(driver, '[data-test="submit-dialog"] .btn-primary', '"Submit Now"');
    const text = await dialog.getText();
    assert.match(text, /You still have 178 unanswered questions/);
    assert.match(text, /Answered\s*2\s*Marked\s*1\s*Unanswered\s*178/);
    const box = await driver.executeScript(
      `const d = document.querySelector('[role="dialog"][aria-modal="true"]');
       const title = d && document.getElementById(d.getAttribute('aria-labelledby'));
       return title ? title.textContent.trim() : null;`,
    );
    assert.equal(box, 'Questions Remaining');

    await saveScreenAt(driver, 'keyboard-submit-dialog', SMALL);
    await press(driver, Key.TAB); // from the last button round to the first
    await expectFocus(driver, '[data-test="submit-dialog"] .btn-ghost', '"Go Back"');
    await shiftTab(driver);
    await expectFocus(driver, '[data-test="submit-dialog"] .btn-primary', '"Submit Now" again');
    await press(driver, Key.ESCAPE);
    await waitForGone(driver, '[data-test="submit-dialog"]');
    await expectFocus(driver, '[data-test="open-calculator"]', 'the Calc button, the opener');
    await resizeWindow(driver, WIDE);
  });

  test('S and Enter submit; the review opens a question by keys and closes back', async () => {
    const { driver } = app;
    const id = (await session(driver)).id;
    await press(driver, 's');
    await waitForShown(driver, '[data-test="submit-dialog"]');
    await expectFocus(driver, '[data-test="submit-dialog"] .btn-primary', '"Submit Now"');
    await press(driver, Key.ENTER);
    await waitFor(
      async () =>
        (await driver.executeScript('return location.pathname;')) ===
        `/exam/results/${encodeURIComponent(id)}`,
      { timeout: 20000, what: 'the results address after Enter on "Submit Now"' },
    );
    await waitForShown(driver, '#results-screen[data-state="ready"]', { timeout: 20000 });

    // The first row of the review is question 1, answered by key.
    await tabTo(driver, '[data-test="review-row"]', 'the first review row', { max: 80 });
    const first = await driver.executeScript(
      `const r = document.querySelector('[data-test="review-row"]');
       return { number: r.querySelector('.number').textContent.trim(),
                focused: r === document.activeElement };`,
    );
    assert.deepEqual(first, { number: '1', focused: true });
    await press(driver, Key.ENTER);
    await waitFor(
      () =>
        driver.executeScript(
          'return document.activeElement?.getAttribute("aria-expanded") === "true";',
        ),
      { what: 'the first review row to open' },
    );
    await tabTo(driver, '[data-test="review-explain"]', 'its explanation button', { max: 10 });
    await press(driver, Key.ENTER);
    await waitForShown(driver, '#explanation-panel');
    await expectFocus(driver, '[data-test="explanation-close"]', 'the explanation close button');

    // Its two views are a tab row too: the arrow moves to the tutor and back.
    await tabTo(driver, '#explanation-tab-explanation', 'the Explanation tab', { max: 3 });
    await press(driver, Key.ARROW_RIGHT);
    await expectFocus(driver, '#explanation-tab-tutor[aria-selected="true"]', 'the AI Tutor tab');
    await press(driver, Key.HOME);
    await expectFocus(
      driver,
      '#explanation-tab-explanation[aria-selected="true"]',
      'the Explanation tab',
    );
    await waitForShown(driver, '[data-test="explanation-tab"]');

    await press(driver, Key.ESCAPE);
    await waitForGone(driver, '#explanation-panel');
    await expectFocus(driver, '[data-test="review-explain"]', 'the explanation button, the opener');
  });
});
