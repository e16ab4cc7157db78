// Start-up time and memory of the Kestrel window against a minimal WebKitGTK
// window showing the same built interface, measured in the same run. Prints
// ratios; the goals are for reading, never a pass/fail on this machine's speed.
//
//   node bench/startup.mjs BIN_DIR MINIMAL_WINDOW [RUNS]    (inside scripts/test-session)
//
// Each program is spawned directly (no driver in the timed path) with its
// inspector open; once it has settled, WebKitWebDriver attaches and reads the
// page's own timings. "First route rendered" is the page's first contentful
// paint: the root draws nothing visible until the first route's screen, so
// both programs are timed to the same event of the same interface.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { attachSession, startDriver } from '../tests/e2e/lib/driver.js';
import { freshHomeEnv, requireDisplaySession } from '../tests/e2e/lib/env.js';
import { descendants, memoryOf } from '../tests/e2e/lib/procfs.js';
import { SCREEN_SELECTOR } from '../tests/e2e/lib/page.js';
import { freePort, sleep, stopChild, waitFor } from '../tests/e2e/lib/process.js';
import { reportFigure } from './figure.mjs';

const [binDir, minimalBin, runsArg] = process.argv.slice(2);
if (!binDir || !minimalBin) {
  console.error('usage: node bench/startup.mjs BIN_DIR MINIMAL_WINDOW [RUNS]');
  process.exit(2);
}
const runs = Number(runsArg || 5);
// Long enough for either program to draw its first screen and go quiet;
// attaching earlier would put the driver's work into the timed start.
const SETTLE_MS = 4000;

const subjects = {
  kestrel: path.join(path.resolve(binDir), 'kestrel'),
  minimal: path.resolve(minimalBin),
};

const READY_SCRIPT = `
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  if (!paint || !document.querySelector(${JSON.stringify(SCREEN_SELECTOR)})) return null;
  return performance.timeOrigin + paint.startTime;`;

async function measure(name) {
  const binary = subjects[name];
  const { env } = freshHomeEnv();
  const inspector = `127.0.0.1:${await freePort()}`;
  const t0 = Date.now();
  const child = spawn(binary, ['--automation'], {
    env: { ...env, WEBKIT_INSPECTOR_SERVER: inspector },
    stdio: 'ignore',
  });
  let wd;
  let driver;
  try {
    await sleep(SETTLE_MS);
    if (child.exitCode !== null) throw new Error(`${name} exited early (${child.exitCode})`);
    const memory = memoryOf(descendants(child.pid));
    wd = await startDriver({ env, target: inspector });
    driver = await attachSession(wd.url);
    const readyAt = await waitFor(() => driver.executeScript(READY_SCRIPT), {
      timeout: 30000,
      what: `${name}'s first screen`,
    });
    return { startupMs: readyAt - t0, ...memory };
  } finally {
    await driver?.quit().catch(() => {});
    await wd?.stop();
    await stopChild(child);
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

requireDisplaySession();
for (const binary of Object.values(subjects)) {
  if (!fs.existsSync(binary)) {
    console.error(`startup bench: ${binary} is not built`);
    process.exit(1);
  }
}

const results = { kestrel: [], minimal: [] };
// One warm-up each (page cache, font cache), then alternate so drift in the
// machine's load falls on both sides alike.
await measure('minimal');
await measure('kestrel');
for (let i = 0; i < runs; i++) {
  for (const name of ['minimal', 'kestrel']) results[name].push(await measure(name));
}

const summary = {};
for (const [name, list] of Object.entries(results)) {
  summary[name] = {
    startupMs: median(list.map((r) => r.startupMs)),
    pssKiB: median(list.map((r) => r.pssKiB)),
    rssKiB: median(list.map((r) => r.rssKiB)),
    processes: list.at(-1).processes.join(', '),
  };
  console.log(
    `${name.padEnd(8)} start ${list.map((r) => r.startupMs.toFixed(0)).join(' ')} ms | ` +
      `PSS ${list.map((r) => (r.pssKiB / 1024).toFixed(1)).join(' ')} MiB | processes: ${summary[name].processes}`,
  );
}

const ratio = (key) => summary.kestrel[key] / summary.minimal[key];
reportFigure('cold start vs minimal window (medians)', ratio('startupMs'), '<=', 1.3);
reportFigure('memory PSS vs minimal window (medians)', ratio('pssKiB'), '<=', 1.15);
reportFigure('memory RSS vs minimal window (medians)', ratio('rssKiB'), '<=', 1.15);
