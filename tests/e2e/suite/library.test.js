// The library in the real window with the network taken away: a student whose
// bank and library were downloaded goes in through the sidebar, reads the
// set-novel guide and the class notes of their subjects, and a note's practice
// button starts a practice session on the note's topic, all offline.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchApp } from '../lib/app.js';
import { saveScreenAtBothSizes } from '../lib/artifacts.js';
import { startDevServerWhenFree } from '../lib/devserver.js';
import { makeTempDir } from '../lib/env.js';
import { waitForExam } from '../lib/exam.js';
import {
  coreState,
  location,
  textOf,
  waitForPainted,
  waitForPath,
  waitForShown,
} from '../lib/page.js';
import { signedInStudent } from '../lib/student.js';

const STUDENT = { name: 'Chiamaka Okafor', email: 'chiamaka.okafor@example.test' };
const SUBJECTS = ['english', 'physics', 'chemistry', 'biology'];
// The sample library's guide and the card of one of its English notes.
const NOVEL_TITLE = 'The Interesting Narrative of the Life of Olaudah Equiano';
const NOTE = 'note-note-english-comprehension';

let server;
let app;

async function shootBothSizes(driver, screen, scrollTo = null) {
  await waitForPainted(driver);
  await saveScreenAtBothSizes(driver, screen, { scrollTo });
}

async function expanded(driver, css) {
  return (
    (await (await waitForShown(driver, `${css} button`)).getAttribute('aria-expanded')) === 'true'
  );
}

before(async () => {
  server = await startDevServerWhenFree({ dataDir: makeTempDir('devserver') });
  const student = await signedInStudent({ student: STUDENT, subjects: SUBJECTS });
  const { home } = student.app;
  await student.app.stop();
  // No server and no network: whatever the screen shows comes from the device.
  await server.stop();
  server = null;
  app = await launchApp({ home, offline: true });
  await waitForShown(app.driver, '#main-layout', { timeout: 20000 });
});
after(async () => {
  await app?.stop();
  await server?.stop();
});

describe('the library offline', () => {
  test('the sidebar leads to the novel guide', async () => {
    const { driver } = app;
    assert.equal((await coreState(driver, 'network')).isOnline, false);
    await (await waitForShown(driver, 'nav a[href="/library"]')).click();
    await waitForPath(driver, '/library');
    const title = await waitForShown(driver, '[data-test="novel-title"]', { timeout: 20000 });
    assert.equal(await title.getText(), NOVEL_TITLE);
    assert.equal(
      await (await waitForShown(driver, '[data-test="tab-novel"]')).getAttribute('aria-selected'),
      'true',
    );
    const intro = await textOf(driver, '#library-panel-novel');
    for (const words of ['by Olaudah Equiano', 'JAMB Set Text', 'Synopsis', 'JAMB Exam Tips']) {
      assert.ok(intro.includes(words), `the guide shows "${words}"`);
    }
    // The sample bank has no questions on the set novel's topic.
    assert.equal((await driver.findElements({ css: '[data-test="practise-novel"]' })).length, 0);
    await shootBothSizes(driver, 'library-novel');
  });

  test('themes, characters and chapters open one at a time', async () => {
    const { driver } = app;
    await (await waitForShown(driver, '[data-test="theme-0"] button')).click();
    assert.ok(await expanded(driver, '[data-test="theme-0"]'));
    await (await waitForShown(driver, '[data-test="theme-1"] button')).click();
    assert.ok(await expanded(driver, '[data-test="theme-1"]'));
    assert.equal(await expanded(driver, '[data-test="theme-0"]'), false, 'one theme at a time');
    assert.match(await textOf(driver, '[data-test="theme-1"]'), /slave ship/);

    await (await waitForShown(driver, '[data-test="character-0"] button')).click();
    assert.match(await textOf(driver, '[data-test="character-0"]'), /Narrator and hero/);
    await (await waitForShown(driver, '[data-test="chapter-0"] button')).click();
    assert.match((await textOf(driver, '[data-test="chapter-0"]')).trim(), /^Ch \d+/);
    assert.ok(await expanded(driver, '[data-test="theme-1"]'), 'a theme stays open beside them');
    assert.match(await textOf(driver, '#library-panel-novel'), /Literary Devices Used/);
    await shootBothSizes(driver, 'library-novel-open', '#novel-themes');
  });

  test('the class notes list the student subjects with English first', async () => {
    const { driver } = app;
    await (await waitForShown(driver, '[data-test="tab-notes"]')).click();
    await waitForShown(driver, '#library-panel-notes');
    const pills = await driver.executeScript(
      'return [...document.querySelectorAll(\'[data-test^="pill-"]\')].map((p) => p.dataset.test);',
    );
    assert.deepEqual(
      pills,
      SUBJECTS.map((s) => `pill-${s}`),
    );
    assert.equal(await textOf(driver, '[data-test="notes-count"]'), '2 topics available');

    await (await waitForShown(driver, `[data-test="${NOTE}"] button`)).click();
    const note = await textOf(driver, `[data-test="${NOTE}"]`);
    assert.match(note, /Key Points/);
    assert.match(note, /JAMB Tip/);
    await waitForShown(driver, `[data-test="${NOTE}"] [data-test="practise-note"]`);
    await shootBothSizes(driver, 'library-notes', '#library-panel-notes');

    await (await waitForShown(driver, '[data-test="pill-physics"]')).click();
    assert.equal(
      await (await waitForShown(driver, '[data-test="pill-physics"]')).getAttribute('aria-pressed'),
      'true',
    );
    assert.equal(await textOf(driver, '[data-test="notes-count"]'), '2 topics available');
  });

  test("a note's practice button starts practice on its topic", async () => {
    const { driver } = app;
    await (await waitForShown(driver, '[data-test="pill-english"]')).click();
    await (await waitForShown(driver, `[data-test="${NOTE}"] button`)).click();
    await (await waitForShown(driver, '[data-test="practise-note"]')).click();
    const snap = await waitForExam(driver);
    const loc = await location(driver);
    assert.equal(loc.path, '/exam/practice');
    assert.equal(new URLSearchParams(loc.search).get('topic'), 'comprehension');
    assert.equal(snap.session.type, 'practice');
    assert.deepEqual(snap.session.subjects, ['english']);
    assert.equal(snap.currentQuestion.topic, 'comprehension');
  });
});
