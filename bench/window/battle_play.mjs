// The battle play screen in the real window: a key press (→) to the next
// question drawn, over a 40-question battle, with the shared in-page probe
// (bench/window/frames.mjs): from the key event to the first frame painted
// after the question shown changed; with the app on all of this machine's
// cores and again pinned to two (a student's laptop). Reports p50/p95 in frames
// and as ratios to a bare key press in the same page, same run. The goals are
// for reading, never a pass/fail.
//
//   node bench/window/battle_play.mjs [ROUNDS]    (inside scripts/test-session, Release build)
//
// The app reaches the dev server at the port compiled into the build (8787):
// when something else holds it the bench says so and stops.
import { startDevServerWhenFree } from '../../tests/e2e/lib/devserver.js';
import { pressKey } from '../../tests/e2e/lib/exam.js';
import { requireDisplaySession } from '../../tests/e2e/lib/env.js';
import { core, waitForPath, waitForShown } from '../../tests/e2e/lib/page.js';
import { signedInStudent } from '../../tests/e2e/lib/student.js';
import {
  CORE_SETTINGS,
  bareKeyTimes,
  keepPinned,
  installProbe,
  report,
  samples,
  samplesReach,
} from './frames.mjs';

const rounds = Number(process.argv[2] || 3);
const PORT = 8787;
const QUESTIONS = 40;
// WebDriver's codes for the arrow keys (selenium's Key lives with the e2e suite's packages).
const ARROW_LEFT = '\uE012';
const ARROW_RIGHT = '\uE014';

const SHOWN = "return document.querySelector('#battle-play .meta span')?.textContent ?? '';";

// One core setting: its own app, signed in, playing a battle of its own.
// Resolves with the next-question times and the bare key presses.
async function measure(cpus) {
  let app;
  try {
    ({ app } = await signedInStudent({
      student: { name: 'Bench Player', email: 'bench.player@example.test' },
      cpus,
    }));
    const pinned = cpus ? keepPinned(app.pid, cpus) : null;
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
    await installProbe(driver, {
      keys: ['ArrowRight'],
      snapshot: SHOWN,
      changed: `const now = (() => { ${SHOWN} })(); return now !== '' && now !== before;`,
    });

    const shownIndex = () =>
      driver.executeScript(
        "return parseInt(document.querySelector('#battle-play .meta span').textContent, 10);",
      );
    let measured = 0;
    for (let round = 0; round < rounds; round++) {
      // Back to the first question, unmeasured.
      while ((await shownIndex()) > 1) await pressKey(driver, ARROW_LEFT);
      for (let i = 1; i < QUESTIONS; i++) {
        await pressKey(driver, ARROW_RIGHT);
        measured += 1;
        await samplesReach(driver, measured, {
          timeout: 5000,
          what: 'the next question to be drawn',
        });
      }
      const at = await shownIndex();
      if (at !== QUESTIONS) throw new Error(`round ${round + 1} ended on question ${at}`);
    }
    const next = await samples(driver);
    const bare = await bareKeyTimes(driver, QUESTIONS, pressKey);
    pinned?.stop();
    return { next, bare };
  } finally {
    await app?.stop();
  }
}

requireDisplaySession();
const server = await startDevServerWhenFree({ port: PORT });
try {
  for (const { cpus, suffix } of CORE_SETTINGS) {
    const { next, bare } = await measure(cpus);
    report(`next question (${QUESTIONS}-question battle${suffix})`, next, {
      bare,
      frameGoal: 1,
      bareGoal: 1.2,
    });
  }
} finally {
  await server.stop();
}
