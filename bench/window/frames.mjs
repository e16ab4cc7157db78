// What a student feels: the time from an input (a key, a click) to the first
// frame painted after the screen changed, measured inside the page so the
// driver's own round trips stay out of the figure. A probe records the input's
// event time, watches the page for the change it names, and stamps the moment
// after the next paint (a task queued from the frame's animation callback runs
// once that frame is drawn). Figures are reported against one 60 Hz frame.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { descendants } from '../../tests/e2e/lib/procfs.js';
import { reportFigure } from '../figure.mjs';
export const FRAME_MS = 1000 / 60;

// Installs the probe. `changed` is the body of a function of `before`, the text
// the probe took at the input, and returns true once the screen shows what follows it;
// `snapshot` is the body of a function returning that text. `events` are the
// input events that start a measurement; `keys`, when given, the only keys
// that do (others, such as moving back to the start, go unmeasured).
export function installProbe(driver, { snapshot, changed, events = ['keydown'], keys = null }) {
  // Inlined rather than built with Function(): the page's policy forbids eval.
  return driver.executeScript(
    `const [events, keys] = arguments;
     const snapshot = () => { ${snapshot} };
     const changed = (before) => { ${changed} };
     const probe = { samples: [], pending: null };
     window.__latencyProbe = probe;
     const finish = () => {
       const p = probe.pending;
       if (!p || !changed(p.before)) return;
       probe.pending = null;
       requestAnimationFrame(() => setTimeout(() => probe.samples.push(performance.now() - p.start)));
     };
     for (const type of events) {
       addEventListener(type, (e) => {
         if (keys && !keys.includes(e.key)) return;
         probe.pending = { start: e.timeStamp, before: snapshot() };
         queueMicrotask(finish);
       }, true);
     }
     new MutationObserver(finish).observe(document.body,
       { subtree: true, childList: true, characterData: true, attributes: true });`,
    events,
    keys,
  );
}

// A busy machine stretches every frame, so a screen's figure is also read
// against a bare key press in the same page that only rewrites one line of
// text: `presses` presses of ↑ (which the study screens ignore), measured the
// same way; resolves with their times.
export async function bareKeyTimes(driver, presses, pressKey) {
  await driver.executeScript(`
    const line = document.createElement('p');
    line.style.cssText = 'position:fixed;left:0;bottom:0;margin:0';
    document.body.append(line);
    const bare = (window.__bareKeys = []);
    addEventListener('keydown', (e) => {
      if (e.key !== 'ArrowUp') return;
      const start = e.timeStamp;
      line.textContent = 'press ' + bare.length;
      requestAnimationFrame(() => setTimeout(() => bare.push(performance.now() - start)));
    }, true);`);
  for (let i = 1; i <= presses; i++) {
    await pressKey(driver, ARROW_UP);
    await waitForCount(driver, 'window.__bareKeys.length', i, 5000, 'the bare key press');
  }
  return driver.executeScript('return window.__bareKeys.slice();');
}

// WebDriver's code for ↑ (selenium's Key lives with the end-to-end suite's packages).
const ARROW_UP = '\uE013';

async function waitForCount(driver, expression, count, timeout, what) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const n = await driver.executeScript(`return ${expression};`);
    if (n >= count) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (${n} of ${count})`);
    await new Promise((r) => setTimeout(r, 15));
  }
}

// Resolves once the probe holds `count` samples (or fails naming the wait).
export function samplesReach(driver, count, { timeout = 10000, what = 'the next frame' } = {}) {
  return waitForCount(driver, 'window.__latencyProbe.samples.length', count, timeout, what);
}

export function samples(driver) {
  return driver.executeScript('return window.__latencyProbe.samples.slice();');
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const rank = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[rank];
}

// One line per figure: p50 and p95 in milliseconds and in frames, and, with
// `bare` (bareKeyTimes of the same run), both as ratios to the bare key press;
// then the headline "FIGURE" lines scripts/bench gathers into its summary: the
// p95 in frames against `frameGoal`, and against the bare key press's p95
// against `bareGoal`, for the goals given.
export function report(label, values, { bare = null, frameGoal, bareGoal } = {}) {
  const p50 = percentile(values, 50);
  const p95 = percentile(values, 95);
  const frames = (ms) => (ms / FRAME_MS).toFixed(2);
  console.log(
    `${label}: n=${values.length} p50 ${p50.toFixed(1)} ms (${frames(p50)} frames), ` +
      `p95 ${p95.toFixed(1)} ms (${frames(p95)} frames), max ${Math.max(...values).toFixed(1)} ms`,
  );
  const bareP50 = bare?.length ? percentile(bare, 50) : NaN;
  const bareP95 = bare?.length ? percentile(bare, 95) : NaN;
  if (bare?.length) {
    console.log(
      `  bare key press in the same page: n=${bare.length} p50 ${bareP50.toFixed(1)} ms ` +
        `(${frames(bareP50)} frames), p95 ${bareP95.toFixed(1)} ms (${frames(bareP95)} frames); ` +
        `${label} / bare: p50 ${(p50 / bareP50).toFixed(2)}x, p95 ${(p95 / bareP95).toFixed(2)}x`,
    );
  }
  if (frameGoal !== undefined) {
    reportFigure(`${label}, p95 / one 60 Hz frame`, p95 / FRAME_MS, '<=', frameGoal);
  }
  if (bareGoal !== undefined && bare?.length) {
    reportFigure(`${label}, p95 / bare key press`, p95 / bareP95, '<=', bareGoal);
  }
}

// The two machines a figure is read on: this one with all its cores, and a
// student's laptop, stood in for by pinning the app to two cores.
export const CORE_SETTINGS = [
  { cpus: null, suffix: '' },
  { cpus: '0,1', suffix: ', two cores' },
];

// Fails unless every process below `pid` (the app, its web and network
// processes) and every thread of each may run only on `cpus` ("0,1"), so a
// pinned figure is never read off a web process that escaped the pinning.
// With `repin`, a thread that set its own affinity (Mesa's shader-cache thread
// asks for every core) is put back on `cpus` first, as a two-core laptop would
// have it, and named. Resolves with the processes checked and the threads put back.
export function checkPinned(pid, cpus, { repin = false } = {}) {
  const want = cpuList(cpus).join(',');
  const names = [];
  const repinned = [];
  for (const p of descendants(pid)) {
    let comm;
    try {
      comm = fs.readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      for (const task of fs.readdirSync(`/proc/${p}/task`)) {
        const status = () => fs.readFileSync(`/proc/${p}/task/${task}/status`, 'utf8');
        const allowed = () => status().match(/^Cpus_allowed_list:\s*(\S+)/m)?.[1] ?? '';
        if (cpuList(allowed()).join(',') === want) continue;
        const thread = `${comm} (pid ${p}, thread ${status().match(/^Name:\s*(.*)$/m)?.[1]} ${task})`;
        if (repin) {
          try {
            execFileSync('taskset', ['-p', '-c', cpus, task], { stdio: 'ignore' });
          } catch (err) {
            if (!fs.existsSync(`/proc/${p}/task/${task}`)) continue; // ended meanwhile
            throw err;
          }
          repinned.push(thread);
        }
        if (cpuList(allowed()).join(',') !== want) {
          throw new Error(`${thread} may run on cores ${allowed()}, not ${cpus}`);
        }
      }
    } catch (err) {
      if (err.code === 'ENOENT' || err.code === 'ESRCH') continue; // ended meanwhile
      throw err;
    }
    names.push(comm);
  }
  if (!names.some((n) => n.startsWith('WebKitWebProces'))) {
    throw new Error(`no web process below the app (pid ${pid}): ${names.join(', ')}`);
  }
  return { names, repinned };
}

// Keeps the app's tree on `cpus` while it is measured: checks it at once
// (checkPinned) and again every few milliseconds, putting back each thread
// that set its own affinity meanwhile (Mesa starts a shader-cache thread per
// context, each asking for every core). `stop()` checks a last time and says
// which threads were put back.
export function keepPinned(pid, cpus) {
  const back = new Set();
  const sweep = () => {
    const { names, repinned } = checkPinned(pid, cpus, { repin: true });
    for (const t of repinned) back.add(t.replace(/ \d+\)$/, ')'));
    return names;
  };
  console.log(`pinned to cores ${cpus}: ${sweep().join(', ')}`);
  let failure = null;
  const timer = setInterval(() => {
    try {
      sweep();
    } catch (err) {
      failure ??= err;
    }
  }, PIN_SWEEP_MS);
  // A measurement that fails stops the app; the sweeps must not keep the bench alive.
  timer.unref();
  return {
    stop() {
      clearInterval(timer);
      if (failure) throw failure;
      sweep();
      if (back.size) console.log(`  put back on ${cpus}: ${[...back].join('; ')}`);
    },
  };
}

const PIN_SWEEP_MS = 20;

// "0-1,4" → [0, 1, 4]
function cpuList(list) {
  return list
    .split(',')
    .filter(Boolean)
    .flatMap((part) => {
      const [a, b = a] = part.split('-').map(Number);
      return Array.from({ length: b - a + 1 }, (_, i) => a + i);
    });
}
