// The dashboard ("/home") from route entry to the last figure drawn, for a
// student with 20,000 questions and 50,000 answers on the device, against the
// same screen drawn from fixed data with no core behind it, measured in the
// same run. Prints the medians and their ratio; the goal is for reading.
//
//   node bench/dashboard.mjs BIN_DIR MINIMAL_WINDOW [RUNS]    (inside scripts/test-session)
//
// Real: the Kestrel window, signed in against the dev server, its student
// database filled up while the app is closed. Fixed: the minimal WebKitGTK
// window serving the same built interface, with a stand-in bridge injected
// before any page script that answers every store snapshot from what the real
// window showed and every operation at once. In both, the page's own marks are
// read: a navigation mark set just before the "Home" link is clicked, and the
// dashboard's "dashboard:drawn" mark, set once its loads have settled and the
// frame showing them has been painted.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp } from '../tests/e2e/lib/app.js';
import { createSession, startDriver } from '../tests/e2e/lib/driver.js';
import { startDevServerWhenFree } from '../tests/e2e/lib/devserver.js';
import { freshHomeEnv, makeTempDir, requireDisplaySession } from '../tests/e2e/lib/env.js';
import { core, coreState, waitForShown } from '../tests/e2e/lib/page.js';
import { waitFor } from '../tests/e2e/lib/process.js';
import { signedInStudent } from '../tests/e2e/lib/student.js';
import { reportFigure } from './figure.mjs';

const [binDir, minimalBin, runsArg] = process.argv.slice(2);
if (!binDir || !minimalBin) {
  console.error('usage: node bench/dashboard.mjs BIN_DIR MINIMAL_WINDOW [RUNS]');
  process.exit(2);
}
const runs = Number(runsArg || 5);
const QUESTIONS = 20_000;
const ANSWERS = 50_000;
const SESSIONS = 40;
const SUBJECTS = ['english', 'mathematics', 'physics', 'chemistry'];
// The development build reaches the dev server here; it cannot be moved.
const API_PORT = 8787;
// A whole run must end; a stuck window or driver fails it instead of hanging.
const RUN_LIMIT_MS = 15 * 60_000;
setTimeout(() => {
  console.error('dashboard bench: gave up after 15 minutes');
  process.exit(1);
}, RUN_LIMIT_MS).unref();

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Fills the closed student's database: questions up to QUESTIONS (copies of a
// downloaded one, spread over the subjects and their topics), ANSWERS answers
// over the last 60 days, and SESSIONS submitted sessions for the trend.
function seedStudent(home) {
  const dir = path.join(home, '.local/share/ng.kestrelapp.desktop/db');
  const files = fs.readdirSync(dir).filter((f) => /^ks_\w+SQLite\.db$/.test(f));
  if (files.length !== 1) throw new Error(`expected one student database in ${dir}: ${files}`);
  const db = path.join(dir, files[0]);
  const subjects = SUBJECTS.map((s) => `'${s}'`).join(', ');
  const sql = `
    BEGIN;
    CREATE TEMP TABLE topics AS
      SELECT subject, topic, ROW_NUMBER() OVER (ORDER BY subject, topic) - 1 AS k
      FROM (SELECT DISTINCT subject, topic FROM questions WHERE topic IS NOT NULL AND subject IN (${subjects}));
    CREATE TEMP TABLE seq(n INTEGER PRIMARY KEY);
    WITH RECURSIVE c(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM c WHERE n < ${ANSWERS})
      INSERT INTO seq SELECT n FROM c;
    INSERT INTO questions (id, subject, topic, year, difficulty, version, n, c)
      SELECT 'bench-' || s.n, t.subject, t.topic, 2010 + s.n % 14, 'medium', 1, q.n, q.c
      FROM seq s
      JOIN topics t ON t.k = s.n % (SELECT COUNT(*) FROM topics)
      JOIN (SELECT n, c FROM questions LIMIT 1) q
      WHERE s.n < ${QUESTIONS} - (SELECT COUNT(*) FROM questions);
    INSERT INTO attempts (question_id, subject, topic, correct, session_id, study_date, created_at)
      SELECT 'bench-' || (s.n % ${QUESTIONS}), t.subject, t.topic, (s.n * 7) % 10 < 6,
             'bench-session-' || (s.n % ${SESSIONS}),
             date('now', '-' || (s.n % 60) || ' days'),
             strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || (s.n % 60) || ' days')
      FROM seq s JOIN topics t ON t.k = s.n % (SELECT COUNT(*) FROM topics)
      WHERE s.n < ${ANSWERS};
    INSERT INTO sessions (id, type, subjects, status, question_ids, started_at, submitted_at,
                          study_date, correct, total, score400, by_subject, xp, synced)
      SELECT 'bench-session-' || s.n, CASE s.n % 3 WHEN 0 THEN 'mock' ELSE 'practice' END,
             '["english"]', 'submitted', '[]',
             strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || (s.n + 1) || ' hours'),
             strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || s.n || ' hours'),
             date('now', '-' || (s.n / 24) || ' days'), 10 + s.n % 30, 40, 200 + s.n, '{}', 20, 1
      FROM seq s WHERE s.n < ${SESSIONS};
    COMMIT;
    SELECT (SELECT COUNT(*) FROM questions) || ' ' || (SELECT COUNT(*) FROM attempts);`;
  const out = execFileSync('sqlite3', [db], { input: sql, encoding: 'utf8' }).trim();
  const [questions, answers] = out.split(' ').map(Number);
  if (questions !== QUESTIONS || answers < ANSWERS) {
    throw new Error(`seeding left ${questions} questions and ${answers} answers`);
  }
  return { questions, answers };
}

// One navigation to the dashboard from the practice tab, timed by the page's marks.
async function timeDashboard(driver) {
  await driver.executeScript('document.querySelector(\'a[href="/practice"]\').click();');
  await waitForShown(driver, '#practice-screen', { timeout: 20000 });
  await driver.executeScript(
    `performance.clearMarks();
     performance.mark('bench:navigate');
     document.querySelector('a[href="/home"]').click();`,
  );
  return waitFor(
    () =>
      driver.executeScript(
        `const drawn = performance.getEntriesByName('dashboard:drawn')[0];
         const start = performance.getEntriesByName('bench:navigate')[0];
         return drawn && start ? drawn.startTime - start.startTime : null;`,
      ),
    { timeout: 30000, what: 'the dashboard to be drawn' },
  );
}

async function timeRuns(driver) {
  // The first visit loads the screen's code and warms the caches: not counted.
  await timeDashboard(driver);
  const times = [];
  for (let i = 0; i < runs; i++) times.push(await timeDashboard(driver));
  return times;
}

// Where the real screen's wait goes: each call the dashboard makes, timed in
// the page on its own (median of three).
async function callTimes(driver) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const ipc = window.__KESTREL_IPC__;
    const calls = {
      'progress.refresh': () => ipc.invoke('core', { target: 'progress', op: 'refresh', args: {} }),
      'progress snapshot': () => ipc.invoke('core_state', { target: 'progress' }),
      'exam.activeSummary': () => ipc.invoke('core', { target: 'exam', op: 'activeSummary', args: {} }),
      'leaderboard.board': () =>
        ipc.invoke('core', { target: 'leaderboard', op: 'board', args: { period: 'week' } }).catch(() => null),
    };
    (async () => {
      const out = {};
      for (const [name, call] of Object.entries(calls)) {
        const times = [];
        for (let i = 0; i < 3; i++) {
          const t0 = performance.now();
          await call();
          times.push(performance.now() - t0);
        }
        out[name] = times.sort((a, b) => a - b)[1];
      }
      done(out);
    })().catch((e) => done({ error: String(e) }));`);
}

// What the dashboard reads, taken from the real window once its figures are in.
async function captureFixedData(driver) {
  const states = {};
  for (const target of [
    'user',
    'network',
    'questions',
    'sync',
    'progress',
    'exam',
    'words',
    'stories',
  ]) {
    states[target] = await coreState(driver, target).catch(() => ({}));
  }
  const answers = {
    'auth.restoreSession': true,
    'exam.activeSummary': await core(driver, 'exam', 'activeSummary'),
    'leaderboard.board': await core(driver, 'leaderboard', 'board', { period: 'week' }).catch(
      () => ({ leaderboard: [] }),
    ),
    'questions.topicLabels': await core(driver, 'questions', 'topicLabels').catch(() => ({})),
  };
  return { states, answers };
}

// A bridge like the host's, answering from `fixed` at once: snapshots from the
// captured states, known operations from the captured answers, anything else null.
function standInBridge(fixed) {
  return `(() => {
  const fixed = ${JSON.stringify(fixed)};
  let nextId = 1;
  async function invoke(cmd, args) {
    if (cmd === 'core_state') return fixed.states[args.target] ?? {};
    if (cmd !== 'core') return null;
    if (args.target === 'kv' && args.op === 'read') return args.args.key === 'kestrel.onboarded' ? '1' : null;
    return fixed.answers[args.target + '.' + args.op] ?? null;
  }
  Object.defineProperty(window, '__KESTREL_IPC__', { value: Object.freeze({
    desktop: true, invoke, listen: async () => nextId++, unlisten: async () => undefined }) });
})();`;
}

async function measureFixed(fixed) {
  const scriptFile = path.join(makeTempDir('bench-bridge'), 'bridge.js');
  fs.writeFileSync(scriptFile, standInBridge(fixed));
  const { env } = freshHomeEnv();
  const wd = await startDriver({ env });
  let driver;
  try {
    driver = await createSession(wd.url, {
      binary: path.resolve(minimalBin),
      args: ['--automation', '--user-script', scriptFile],
    });
    await driver.get('bench://app/home');
    await waitForShown(driver, '#dashboard-screen', { timeout: 20000 });
    return await timeRuns(driver);
  } finally {
    await driver?.quit().catch(() => {});
    await wd.stop();
  }
}

requireDisplaySession();
for (const binary of [
  path.join(binDir, 'kestrel'),
  path.join(binDir, 'kestrel-devserver'),
  minimalBin,
]) {
  if (!fs.existsSync(binary)) {
    console.error(`dashboard bench: ${binary} is not built`);
    process.exit(1);
  }
}

let server;
try {
  server = await startDevServerWhenFree({ port: API_PORT });
} catch (err) {
  console.error(
    `dashboard bench: the dev server did not start on port ${API_PORT}: ${err.message}`,
  );
  process.exit(1);
}

let app;
try {
  const student = await signedInStudent({
    student: { name: 'Bench Student', email: 'bench.dashboard@example.test' },
    subjects: SUBJECTS,
  });
  app = student.app;
  const home = app.home;
  await app.stop();
  app = null;
  const seeded = seedStudent(home);
  console.log(`student: ${seeded.questions} questions, ${seeded.answers} answers on the device`);

  app = await launchApp({ home });
  await waitForShown(app.driver, '#main-layout', { timeout: 30000 });
  await app.driver.get('kestrel://app/home');
  await waitForShown(app.driver, '#dashboard-screen', { timeout: 30000 });
  const real = await timeRuns(app.driver);
  const calls = await callTimes(app.driver);
  const fixed = await captureFixedData(app.driver);
  const attempted = Object.values(fixed.states.progress?.subjectStats ?? {}).reduce(
    (sum, s) => sum + (s.attempted ?? 0),
    0,
  );
  if (attempted < ANSWERS) throw new Error(`the dashboard read only ${attempted} answers`);
  await app.stop();
  app = null;

  const drawn = await measureFixed(fixed);
  const fmt = (list) => list.map((t) => t.toFixed(1)).join(' ');
  console.log(`real (core behind it)   ${fmt(real)} ms, median ${median(real).toFixed(1)} ms`);
  console.log(`fixed data, no core     ${fmt(drawn)} ms, median ${median(drawn).toFixed(1)} ms`);
  console.log(
    `core calls alone (page side, medians): ${Object.entries(calls)
      .map(([name, ms]) => `${name} ${typeof ms === 'number' ? ms.toFixed(1) : ms} ms`)
      .join(', ')}`,
  );
  const ratio = median(real) / median(drawn);
  reportFigure('dashboard real vs fixed data (medians)', ratio, '<=', 2);
} finally {
  await app?.stop();
  await server.stop();
}
