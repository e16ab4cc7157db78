// Key press → next question drawn over a 180-question mock, and "Submit Now" →
// the results screen drawn, in the real window under the automation session;
// each with the app on all of this machine's cores and again pinned to two
// (a student's laptop), read against a bare key press in the same page.
//
//   node bench/window/exam_latency.mjs [MOCKS]    (inside scripts/test-session)
//
// The dev server runs on the port the build expects; a student is signed in
// with the sample bank, so the mock holds the full 180 questions.
import { startDevServerWhenFree } from '../../tests/e2e/lib/devserver.js';
import { waitForExam, pressKey, submitWithKey } from '../../tests/e2e/lib/exam.js';
import { waitForShown } from '../../tests/e2e/lib/page.js';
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

const mocks = Number(process.argv[2] || 3);
const QUESTION = `const q = document.querySelector('#exam-screen [data-test="question"]');
                  return q ? q.innerText : '';`;

// The mocks of one core setting: resolves with the next-question times, the
// results times and the bare key presses, all from the same app.
async function measure(cpus) {
  let app;
  try {
    ({ app } = await signedInStudent({
      student: { email: 'bench.latency@example.test', name: 'Bench Latency' },
      cpus,
    }));
    const pinned = cpus ? keepPinned(app.pid, cpus) : null;
    const { driver } = app;
    const next = [];
    const results = [];
    for (let m = 0; m < mocks; m++) {
      await driver.get('kestrel://app/exam/mock');
      const snap = await waitForExam(driver);
      const total = snap.totalQuestions;
      await installProbe(driver, {
        keys: ['n'],
        snapshot: QUESTION,
        changed: `const now = (() => { ${QUESTION} })(); return now !== "" && now !== before;`,
      });
      for (let i = 1; i < total; i++) {
        await pressKey(driver, 'n');
        await samplesReach(driver, i, { what: `question ${i + 1}` });
      }
      next.push(...(await samples(driver)));

      // The results: from the click on "Submit Now" to the screen with its score.
      await installProbe(driver, {
        events: ['click'],
        snapshot: 'return location.pathname;',
        changed: `const r = document.querySelector('#results-screen');
                  return !!r && !/Loading your results/.test(r.innerText) && /out of/.test(r.innerText);`,
      });
      await submitWithKey(driver, { answered: 0, total });
      await waitForShown(driver, '#results-screen');
      await samplesReach(driver, 1, { timeout: 20000, what: 'the results screen' });
      results.push(...(await samples(driver)));
    }
    const bare = await bareKeyTimes(driver, 60, pressKey);
    pinned?.stop();
    return { next, results, bare };
  } finally {
    await app?.stop();
  }
}

let server;
try {
  server = await startDevServerWhenFree();
  for (const { cpus, suffix } of CORE_SETTINGS) {
    const { next, results, bare } = await measure(cpus);
    report(`next question (180-question mock${suffix})`, next, {
      bare,
      frameGoal: 1,
      bareGoal: 1.2,
    });
    report(`Submit Now → results painted (180-question mock${suffix})`, results, {
      bare,
      frameGoal: 4,
    });
  }
} finally {
  await server?.stop();
}
