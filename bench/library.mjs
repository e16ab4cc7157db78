// The library opened offline in the real window: from the moment the core's
// answer reaches the page to the frame that shows it, for the set-novel guide
// and for a list of 30 class notes, each as a ratio to one 60 Hz frame (16 ms).
// The page marks both moments itself (performance marks), so the bridge and
// the core stay outside the figure and the driver outside the timed path.
//
//   node bench/library.mjs BIN_DIR [RUNS]    (inside scripts/test-session)
//
// The app reaches the dev server at the address compiled into the build, so
// that port must be free: the bench says so and stops when it is not.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp } from '../tests/e2e/lib/app.js';
import { startDevServerWhenFree } from '../tests/e2e/lib/devserver.js';
import { makeTempDir, repoRoot, requireDisplaySession } from '../tests/e2e/lib/env.js';
import { waitForShown } from '../tests/e2e/lib/page.js';
import { waitFor } from '../tests/e2e/lib/process.js';
import { signedInStudent } from '../tests/e2e/lib/student.js';
import { reportFigure } from './figure.mjs';

const [binDir, runsArg] = process.argv.slice(2);
if (!binDir) {
  console.error('usage: node bench/library.mjs BIN_DIR [RUNS]');
  process.exit(2);
}
process.env.KESTREL_BIN_DIR ??= path.resolve(binDir);
const runs = Math.max(3, Number(runsArg || 5) * 2);
const FRAME_MS = 16;
const NOTES = 30;
const SERVER_PORT = 8787;
const MEASURE = 'library-open';

// The sample content with 30 English class notes in place of the sample notes.
function contentWithNotes() {
  const source = path.join(repoRoot, 'server/data');
  const dir = makeTempDir('library-bench');
  for (const entry of fs.readdirSync(source)) {
    if (entry !== 'library.json') fs.symlinkSync(path.join(source, entry), path.join(dir, entry));
  }
  const sample = JSON.parse(fs.readFileSync(path.join(source, 'library.json'), 'utf8'));
  const novel = sample.find((item) => item.type === 'novel');
  const notes = sample.filter((item) => item.type !== 'novel');
  const library = [novel];
  for (let i = 0; i < NOTES; i++) {
    const model = notes[i % notes.length];
    library.push({
      ...model,
      id: `bench-note-${String(i).padStart(2, '0')}`,
      subject: 'english',
      title: `${String(i + 1).padStart(2, '0')} ${model.title}`,
    });
  }
  fs.writeFileSync(path.join(dir, 'library.json'), JSON.stringify(library));
  return dir;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// One visit: home, then the library through the sidebar (an in-page
// navigation, as a student makes it); resolves with the page's two measures.
async function visit(driver, ready) {
  await (await waitForShown(driver, 'nav a[href="/home"]')).click();
  await waitForShown(driver, '#dashboard-screen', { timeout: 20000 });
  await driver.executeScript(
    `performance.clearMeasures(arguments[0]); performance.clearMeasures(arguments[0] + '-work');`,
    MEASURE,
  );
  await (await waitForShown(driver, 'nav a[href="/library"]')).click();
  await waitForShown(driver, ready, { timeout: 20000 });
  return waitFor(
    () =>
      driver.executeScript(
        `const [name] = arguments;
         const drawn = performance.getEntriesByName(name, 'measure')[0];
         const work = performance.getEntriesByName(name + '-work', 'measure')[0];
         return drawn && work ? { drawn: drawn.duration, work: work.duration } : null;`,
        MEASURE,
      ),
    { timeout: 10000, what: "the library's drawn mark" },
  );
}

async function measure(home, what, ready) {
  const app = await launchApp({ home, offline: true });
  try {
    await waitForShown(app.driver, '#main-layout', { timeout: 20000 });
    await visit(app.driver, ready); // warm-up: the screen's code and fonts load once
    const list = [];
    for (let i = 0; i < runs; i++) list.push(await visit(app.driver, ready));
    const drawn = median(list.map((r) => r.drawn));
    const work = median(list.map((r) => r.work));
    console.log(
      `${what.padEnd(26)} drawn ${list.map((r) => r.drawn.toFixed(1)).join(' ')} ms | ` +
        `work ${list.map((r) => r.work.toFixed(1)).join(' ')} ms`,
    );
    return { drawn, work };
  } finally {
    await app.stop();
  }
}

// The student's database in `home` (one student signed in there).
function studentDatabase(home) {
  const dir = path.join(home, '.local/share/ng.kestrelapp.desktop/db');
  const files = fs.readdirSync(dir).filter((f) => /^ks_\w+SQLite\.db$/.test(f));
  if (files.length !== 1) throw new Error(`expected one student database in ${dir}: ${files}`);
  return path.join(dir, files[0]);
}

requireDisplaySession();
let server;
try {
  server = await startDevServerWhenFree({ port: SERVER_PORT, content: contentWithNotes() });
} catch (err) {
  console.error(`library bench: ${err.message}`);
  process.exit(1);
}
let home;
try {
  const student = await signedInStudent({
    student: { name: 'Bench Reader', email: 'bench.reader@example.test' },
  });
  home = student.app.home;
  await student.app.stop();
} finally {
  await server.stop();
  server = null;
}

// The network is gone from here on: the app runs in a namespace with only loopback.
const novel = await measure(home, 'novel guide', '[data-test="novel-title"]');
// Without the guide the library opens on the notes: 30 English notes listed.
execFileSync('sqlite3', [studentDatabase(home), "DELETE FROM library WHERE type = 'novel';"]);
const notes = await measure(home, `${NOTES}-item notes list`, '[data-test="notes-count"]');

const line = (label, ms) => {
  console.log(`${label}: median ${ms.toFixed(1)} ms`);
  reportFigure(`${label} / one ${FRAME_MS} ms frame`, ms / FRAME_MS, '<', 1);
};
line('novel guide, data to drawn', novel.drawn);
line('novel guide, data to laid out', novel.work);
line(`${NOTES}-item notes, data to drawn`, notes.drawn);
line(`${NOTES}-item notes, data to laid out`, notes.work);
