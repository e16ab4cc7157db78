// The battle play screen in the real window: a key press (→) to the next
// question drawn, over a 40-question battle, timed in the page with
// performance marks from the key event to the first task after the next frame.
// Reports p50 and p95 and the p95 as a ratio to one 60 Hz frame (16.7 ms); and,
// because a busy machine stretches every frame, also as a ratio to the same
// measure of a bare key press that only rewrites one line of text in the same
// page, in the same run. The goal is for reading, never a pass/fail.
//
//   node bench/battle_play.mjs [ROUNDS]    (inside scripts/test-session, Release build)
//
// The app reaches the dev server at the port compiled into the build (8787):
// when something else holds it the bench says so and stops.
import net from 'node:net';
import { startDevServer } from '../tests/e2e/lib/devserver.js';
import { pressKey } from '../tests/e2e/lib/exam.js';
import { requireDisplaySession } from '../tests/e2e/lib/env.js';
import { core, waitForPath, waitForShown } from '../tests/e2e/lib/page.js';
import { waitFor } from '../tests/e2e/lib/process.js';
import { signedInStudent } from '../tests/e2e/lib/student.js';

const rounds = Number(process.argv[2] || 3);
const PORT = 8787;
const QUESTIONS = 40;
const FRAME_MS = 1000 / 60;
// WebDriver's codes for the arrow keys (selenium's Key lives with the e2e suite's packages).
const ARROW_LEFT = '\uE012';
const ARROW_RIGHT = '\uE014';
const ARROW_UP = '\uE013';

function portFree(port) {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.once('error', () => resolve(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
}

// Installed in the page: each → press marks its event time; the first task
// after the next animation frame (the frame that shows the new question) ends
// the measure. Only presses that changed the question shown count.
const HARNESS = `
  window.__battleKeys = [];
  const shown = () => document.querySelector('#battle-play .meta span')?.textContent;
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowRight') return;
    const before = shown();
    const n = window.__battleKeys.length;
    performance.mark('battle-key-' + n, { startTime: event.timeStamp });
    requestAnimationFrame(() => setTimeout(() => {
      performance.mark('battle-drawn-' + n);
      const m = performance.measure('battle-next-' + n, 'battle-key-' + n, 'battle-drawn-' + n);
      window.__battleKeys.push({ ms: m.duration, changed: shown() !== before });
    }, 0));
  }, true);`;

// The baseline: ↑ (which the play screen ignores) rewrites one line of text.
const BASELINE = `
  window.__bareKeys = [];
  const line = document.createElement('p');
  line.style.cssText = 'position:fixed;left:0;bottom:0;margin:0';
  document.body.append(line);
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowUp') return;
    const n = window.__bareKeys.length;
    line.textContent = 'press ' + n;
    performance.mark('bare-key-' + n, { startTime: event.timeStamp });
    requestAnimationFrame(() => setTimeout(() => {
      performance.mark('bare-drawn-' + n);
      window.__bareKeys.push(performance.measure('bare-' + n, 'bare-key-' + n, 'bare-drawn-' + n).duration);
    }, 0));
  }, true);`;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
};

requireDisplaySession();
if (!(await portFree(PORT))) {
  console.error(
    `battle play bench: port ${PORT} is taken; the app's build reaches the dev server there. Stop what holds it and run again.`,
  );
  process.exit(1);
}

const server = await startDevServer({ port: PORT });
let app;
try {
  ({ app } = await signedInStudent({
    student: { name: 'Bench Player', email: 'bench.player@example.test' },
  }));
  const { driver } = app;
  const battle = await core(driver, 'battles', 'create', {
    options: {
      mode: 'squad',
      subjects: ['english', 'mathematics', 'physics', 'chemistry'],
      topics: [],
      question_count: QUESTIONS,
      minutes: 30,
      window_hours: 1,
    },
  });
  await driver.get(`kestrel://app/b/${battle.code}/play`);
  await waitForPath(driver, `/b/${battle.code}/play`, { timeout: 20000 });
  await waitForShown(driver, '#battle-play .options .option-item', { timeout: 20000 });
  await driver.executeScript(HARNESS);
  await driver.executeScript(BASELINE);

  const shownIndex = () =>
    driver.executeScript(
      "return parseInt(document.querySelector('#battle-play .meta span').textContent, 10);",
    );
  for (let round = 0; round < rounds; round++) {
    // Back to the first question, unmeasured.
    while ((await shownIndex()) > 1) await pressKey(driver, ARROW_LEFT);
    for (let i = 1; i < QUESTIONS; i++) {
      const before = await driver.executeScript('return window.__battleKeys.length;');
      await pressKey(driver, ARROW_RIGHT);
      await waitFor(
        () => driver.executeScript('return window.__battleKeys.length > arguments[0];', before),
        { timeout: 5000, interval: 5, what: 'the next question to be drawn' },
      );
    }
    const at = await shownIndex();
    if (at !== QUESTIONS) throw new Error(`round ${round + 1} ended on question ${at}`);
    for (let i = 1; i < QUESTIONS; i++) {
      const before = await driver.executeScript('return window.__bareKeys.length;');
      await pressKey(driver, ARROW_UP);
      await waitFor(
        () => driver.executeScript('return window.__bareKeys.length > arguments[0];', before),
        { timeout: 5000, interval: 5, what: 'the bare key press to be drawn' },
      );
    }
  }
  const bare = await driver.executeScript('return window.__bareKeys;');
  const samples = await driver.executeScript('return window.__battleKeys;');
  const missed = samples.filter((s) => !s.changed).length;
  if (missed) throw new Error(`${missed} presses did not change the question shown`);
  const ms = samples.map((s) => s.ms);
  const p95 = percentile(ms, 0.95);
  console.log(
    `${ms.length} presses over ${rounds} rounds of a ${QUESTIONS}-question battle: ` +
      `p50 ${percentile(ms, 0.5).toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, max ${Math.max(...ms).toFixed(1)} ms`,
  );
  const ratio = p95 / FRAME_MS;
  console.log(
    `key press to next question drawn, p95 / one 60 Hz frame: ${ratio.toFixed(2)}x ` +
      `(goal <= 1x: ${ratio <= 1 ? 'met' : 'not met'})`,
  );
  const bareP95 = percentile(bare, 0.95);
  console.log(
    `bare key press to one line redrawn in the same page: p50 ${percentile(bare, 0.5).toFixed(1)} ms, ` +
      `p95 ${bareP95.toFixed(1)} ms; next question p95 / bare p95: ${(p95 / bareP95).toFixed(2)}x`,
  );
} finally {
  await app?.stop();
  await server.stop();
}
