// The home tabs in the real window, against the dev server: a new student's
// dashboard and study plan; one mathematics practice, 23 of 40 right, as the
// results (with its review), the dashboard's plan and the study plan read it;
// a mock left through the exam's leave dialog and found again on the
// dashboard, resumed with its answers and clock, then discarded only after a
// second question, from the leave dialog as from the banner; and the update gate's banner and blocking
// dialog as the server's app configuration changes between starts.
// The journeys share one student and run in order.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { launchApp } from '../lib/app.js';
import { saveScreenAtBothSizes, saveScreenshot } from '../lib/artifacts.js';
import { startDevServerWhenFree } from '../lib/devserver.js';
import { makeTempDir } from '../lib/env.js';
import { answer, examWhen, moveBy, waitForExam } from '../lib/exam.js';
import { settled } from '../lib/settle.js';
import {
  clickButton,
  core,
  coreState,
  textOf,
  waitForGone,
  waitForPainted,
  waitForShown,
} from '../lib/page.js';
import { waitFor } from '../lib/process.js';
import { signedInStudent, stateWhen } from '../lib/student.js';

const STUDENT = { name: 'Ngozi Adeyemi Eze', email: 'ngozi.eze@example.test' };
// The host's version in development builds.
const APP_VERSION = '1.0.0';

const serverData = makeTempDir('devserver');
let server;
let app;
let home;

// Painted first, then looked at (and checked) at both sizes.
async function shootBothSizes(driver, screen, scrollTo = null) {
  await waitForPainted(driver);
  await saveScreenAtBothSizes(driver, screen, { scrollTo });
}

// The text as written, before any style changes its case.
function writtenText(driver, css) {
  return driver.executeScript(
    'const el = document.querySelector(arguments[0]); return el ? el.textContent.trim() : "";',
    css,
  );
}

async function openDashboard(driver) {
  await driver.get('kestrel://app/home');
  await waitForShown(driver, '#dashboard-screen', { timeout: 20000 });
}

async function restartApp() {
  await app?.stop();
  app = await launchApp({ home });
  await waitForShown(app.driver, '#main-layout', { timeout: 20000 });
  return app.driver;
}

before(async () => {
  server = await startDevServerWhenFree({ dataDir: serverData });
  const student = await signedInStudent({ student: STUDENT });
  app = student.app;
  home = app.home;
});
after(async () => {
  await app?.stop();
  await server?.stop();
});

describe('a new student on the home tabs', () => {
  test('lands on the dashboard with two small steps to begin', async () => {
    const { driver } = app;
    await openDashboard(driver);
    assert.equal(await writtenText(driver, '[data-test="plan-kicker"]'), 'Start here');
    assert.equal(
      await writtenText(driver, '[data-test="plan-headline"]'),
      'Two small steps to begin',
    );
    assert.equal((await driver.findElements(By.css('[data-test="plan-step-mock"]'))).length, 0);
    const header = await textOf(driver, '#dashboard-screen header');
    assert.match(header, /Good (morning|afternoon|evening)/);
    assert.match(await textOf(driver, '[data-test="dashboard-name"]'), /^Ngozi Adeyemi Eze$/);
    assert.match(await textOf(driver, '#dashboard-screen'), /90\s+Days to Exam/);
    // Nobody has earned XP this week on this server yet.
    await waitFor(
      async () =>
        (await textOf(driver, '[data-test="ranking-empty"]')) ===
        'No ranking yet this week — finish an exam to get on the board.',
      { what: 'the empty ranking' },
    );
    // The word drill card is the way to the word list.
    await stateWhen(driver, 'words', (w) => w.todayStatus !== 'none', {
      what: "today's words",
    });
    await waitForShown(driver, '[data-test="plan-step-words"] .active');
    await waitForShown(driver, '#dashboard-screen a[href="/words"]');
    await shootBothSizes(driver, 'dashboard-new');
    await shootBothSizes(driver, 'dashboard-new-lower', '#subjects-title');
  });

  test('the study plan lays out today and this week', async () => {
    const { driver } = app;
    await driver.get('kestrel://app/plan');
    await waitForShown(driver, '#plan-screen', { timeout: 20000 });
    assert.equal(await textOf(driver, '[data-test="days-left"]'), '90');
    const weekend = [0, 6].includes(new Date().getDay());
    await waitFor(
      async () =>
        (await textOf(driver, '[data-test="done-today"]')) === `0/${weekend ? 3 : 2} done today`,
      { what: "today's tasks" },
    );
    assert.match(await textOf(driver, '#plan-screen'), /Daily Subject Split/);
    await shootBothSizes(driver, 'plan');
  });
});

describe('one mathematics practice', () => {
  const RIGHT = 23;
  const TOTAL = 40;
  let sessionId;
  let wrongQuestion;

  // Played through the core, so this journey reads what the results, the
  // dashboard and the plan make of a session, whatever the exam screen looks like.
  test('23 of 40 right reads 58% on the results', async () => {
    const { driver } = app;
    await openDashboard(driver);
    await core(driver, 'exam', 'startPractice', {
      subject: 'mathematics',
      limit: TOTAL,
    });
    const session = await core(driver, 'exam', 'resumeActive');
    assert.equal(session.questions.length, TOTAL);
    sessionId = session.id;
    // The wrong answers go to the largest topics first, so at least one topic
    // turns weak: the plan then has a weak-spot drill that this practice must not tick.
    const byTopic = new Map();
    for (const q of session.questions) byTopic.set(q.topic, [...(byTopic.get(q.topic) ?? []), q]);
    const wrong = new Set(
      [...byTopic.values()]
        .sort((a, b) => b.length - a.length)
        .flat()
        .slice(0, TOTAL - RIGHT)
        .map((q) => q.id),
    );
    for (const q of session.questions) {
      const option = wrong.has(q.id) ? (q.correctIndex + 1) % q.options.length : q.correctIndex;
      await core(driver, 'exam', 'answer', { questionId: q.id, optionIndex: option });
    }
    wrongQuestion = session.questions.find((q) => wrong.has(q.id));
    const submitted = await core(driver, 'exam', 'submit');
    assert.equal(submitted.result.correct, RIGHT);

    await driver.get(`kestrel://app/exam/results/${encodeURIComponent(sessionId)}`);
    await waitForShown(driver, '#results-screen[data-state="ready"]', {
      timeout: 20000,
    });
    // 57.5 %: halves round up
    assert.match(await textOf(driver, '#results-screen'), /58% correct/);
    assert.match(await textOf(driver, '#results-screen'), /23\/40[\s\S]*58%/);
  });

  test('the review filters to the mistakes and shows a wrong answer whole', async () => {
    const { driver } = app;
    const filter = await waitForShown(driver, '[data-test="review-mistakes-only"]');
    assert.equal((await filter.getText()).trim(), `Mistakes only (${TOTAL - RIGHT})`);
    await filter.click();
    await waitFor(
      async () =>
        (await driver.findElements(By.css('[data-test="review-row"]'))).length === TOTAL - RIGHT,
      { what: 'only the mistakes listed' },
    );
    const [first] = await driver.findElements(By.css('[data-test="review-row"]'));
    assert.equal(await first.getAttribute('data-status'), 'wrong');
    await first.click();
    const laidOpen = await waitForShown(driver, '[data-test="review-question"]');
    assert.equal(
      (await laidOpen.findElement(By.css('[data-test="review-stem"]')).getText()).trim(),
      wrongQuestion.body.trim(),
    );
    assert.equal(
      (await laidOpen.findElement(By.css('[data-test="review-your-answer"]')).getText()).trim(),
      'Your answer',
    );
    assert.equal(
      (await laidOpen.findElement(By.css('[data-test="review-correct-answer"]')).getText()).trim(),
      'Correct answer',
    );
    await driver.executeScript(
      "document.querySelector('[data-test=\"review-question\"]').closest('li').scrollIntoView({ block: 'start' });",
    );
    await settled(driver);
    await shootBothSizes(driver, 'results-review-open', '#review-title');
    // Its explanation still opens from there.
    await (await waitForShown(driver, '[data-test="review-explain"]')).click();
    await waitForShown(driver, '#explanation-panel');
    await (await waitForShown(driver, '[data-test="explanation-close"]')).click();
    await waitForGone(driver, '#explanation-panel');
  });

  test("the dashboard's practice step names Mathematics; the weak spot is not done", async () => {
    const { driver } = app;
    await openDashboard(driver);
    await waitFor(
      async () =>
        /Practise Mathematics[\s\S]*Done · 23\/40/.test(
          await textOf(driver, '[data-test="plan-step-practice"]'),
        ),
      { what: 'the practice step done by the maths practice' },
    );
    assert.doesNotMatch(await textOf(driver, '[data-test="plan-step-practice"]'), /weak spot/i);
    assert.match(await textOf(driver, '[data-test="subject-mathematics"]'), /58%/);
    await shootBothSizes(driver, 'dashboard-after-practice');

    await driver.get('kestrel://app/plan');
    await waitForShown(driver, '#plan-screen', { timeout: 20000 });
    const { weakTopics } = await coreState(driver, 'progress');
    assert.ok(weakTopics.length > 0, 'the practice found a weak topic');
    const drill = await waitForShown(driver, '[data-test="task-drill"]');
    assert.doesNotMatch(await drill.getText(), /Done/);
    const maths = await driver.findElements(By.css('[data-test="task-practice-mathematics"]'));
    if (maths.length > 0) assert.match(await maths[0].getText(), /Done/);
    await shootBothSizes(driver, 'plan-after-practice');
  });
});

describe('an unfinished mock on the dashboard', () => {
  let sessionId;
  let deadline;
  const given = new Map();

  test('a mock left through the leave dialog shows as a banner', async () => {
    const { driver } = app;
    await openDashboard(driver);
    await (await waitForShown(driver, '#dashboard-screen a[href="/exam/mock"]')).click();
    const snap = await waitForExam(driver);
    sessionId = snap.session.id;
    deadline = snap.deadline;
    given.set(await answer(driver, 'B', { by: 'key' }), 1);
    await moveBy(driver, 'n', 1);
    given.set(await answer(driver, 'D', { by: 'mouse' }), 3);

    await (await waitForShown(driver, '[data-test="exit-exam"]')).click();
    await waitForShown(driver, '[data-test="leave-dialog"]');
    await clickButton(driver, 'Leave');
    await waitForShown(driver, '[data-test="resume-banner"]', {
      timeout: 20000,
    });
    assert.match(await textOf(driver, '[data-test="resume-banner"]'), /Unfinished mock exam/);
    assert.match(
      await textOf(driver, '[data-test="resume-counts"]'),
      new RegExp(`^2/${snap.totalQuestions} answered · (119|120) min left$`),
    );
    await shootBothSizes(driver, 'dashboard-resume');
  });

  test('"Resume" brings back the answers and the clock', async () => {
    const { driver } = app;
    await (await waitForShown(driver, '[data-test="resume-open"]')).click();
    const snap = await examWhen(driver, (s) => s.session.id === sessionId, 'the left mock');
    await waitForExam(driver);
    assert.equal(snap.deadline, deadline, 'the clock kept running from the same start');
    for (const [id, option] of given) assert.equal(snap.session.answers[id], option);
    await (await waitForShown(driver, '[data-test="exit-exam"]')).click();
    await waitForShown(driver, '[data-test="leave-dialog"]');
    // One click on "Discard" loses nothing: it asks again, naming the answers.
    await clickButton(driver, 'Discard');
    const dialog = await waitForShown(driver, '[role="alertdialog"]');
    assert.match(await dialog.getText(), /You've answered 2 of \d+\. Your answers will be lost\./);
    // Looked at, not checked: the exam screen behind the dialog is another journey's.
    await waitForPainted(driver);
    await saveScreenshot(driver, 'exam-discard-ask');
    await (await waitForShown(driver, '[data-test="dialog-cancel"]')).click();
    await waitForGone(driver, '[role="alertdialog"]');
    await waitForShown(driver, '[data-test="leave-dialog"]');
    assert.equal((await core(driver, 'exam', 'activeSummary'))?.id, sessionId);
    await clickButton(driver, 'Leave');
    await waitForShown(driver, '[data-test="resume-banner"]', {
      timeout: 20000,
    });
  });

  test('"Discard" asks first and then removes the mock', async () => {
    const { driver } = app;
    await (await waitForShown(driver, '[data-test="resume-discard"]')).click();
    const dialog = await waitForShown(driver, '[role="alertdialog"]');
    const text = await dialog.getText();
    assert.match(text, /Discard this exam\?/);
    assert.match(text, /You've answered 2 of \d+\. Your answers will be lost\./);
    await (await waitForShown(driver, '[data-test="dialog-cancel"]')).click();
    await waitForGone(driver, '[role="alertdialog"]');
    assert.equal((await core(driver, 'exam', 'activeSummary'))?.id, sessionId);

    await (await waitForShown(driver, '[data-test="resume-discard"]')).click();
    await waitForShown(driver, '[role="alertdialog"]');
    await (await waitForShown(driver, '[data-test="dialog-confirm"]')).click();
    await waitForGone(driver, '[data-test="resume-banner"]');
    assert.equal(await core(driver, 'exam', 'activeSummary'), null);
  });
});

describe('the update gate', () => {
  after(async () => {
    await server.dev('app-config', { min_version: null, latest_version: null });
  });

  test('a newer release shows a banner that "Later" hides for a day', async () => {
    await server.dev('app-config', { latest_version: '1.1.0' });
    let driver = await restartApp();
    await waitForShown(driver, '[data-test="update-available"]', {
      timeout: 15000,
    });
    assert.match(
      await textOf(driver, '[data-test="update-available"]'),
      /New version 1\.1\.0 is ready/,
    );
    await shootBothSizes(driver, 'update-banner');
    await (await waitForShown(driver, '[data-test="update-later"]')).click();
    await waitForGone(driver, '[data-test="update-available"]');

    driver = await restartApp();
    // The check runs a few seconds after start; once it is over nothing more appears.
    await waitFor(
      async () => (await driver.findElements(By.css('[data-test="update-checked"]'))).length > 0,
      { timeout: 15000, what: "this start's update check" },
    );
    assert.equal(
      (await driver.findElements(By.css('[data-test="update-available"]'))).length,
      0,
      'snoozed for a day',
    );
  });

  test('a minimum above this version blocks the window', async () => {
    await server.dev('app-config', {
      min_version: '2.0.0',
      latest_version: '2.1.0',
    });
    const driver = await restartApp();
    const dialog = await waitForShown(driver, '[data-test="update-required"]', {
      timeout: 15000,
    });
    const text = await dialog.getText();
    assert.match(text, /Update Kestrel to continue/);
    assert.match(text, new RegExp(`This version \\(${APP_VERSION.replace(/\./g, '\\.')}\\)`));
    assert.equal((await driver.findElements(By.css('[data-test="update-available"]'))).length, 0);
    await shootBothSizes(driver, 'update-required');
  });
});
