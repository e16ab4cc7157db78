// What a student feels: the time from an input (a key, a click) to the first
// frame painted after the screen changed, measured inside the page so the
// driver's own round trips stay out of the figure. A probe records the input's
// event time, watches the page for the change it names, and stamps the moment
// after the next paint (a task queued from the frame's animation callback runs
// once that frame is drawn). Figures are reported against one 60 Hz frame.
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

// One line per figure: p50 and p95 in milliseconds and as frames, then the
// headline "FIGURE" line scripts/bench gathers into its summary; with `bare`
// (bareKeyTimes of the same run), the p95 against the bare key press's too.
export function report(label, values, goalFrames, bare = null) {
  const p50 = percentile(values, 50);
  const p95 = percentile(values, 95);
  const frames = p95 / FRAME_MS;
  console.log(
    `${label}: n=${values.length} p50 ${p50.toFixed(1)} ms (${(p50 / FRAME_MS).toFixed(2)} frames), ` +
      `p95 ${p95.toFixed(1)} ms (${frames.toFixed(2)} frames), max ${Math.max(...values).toFixed(1)} ms`,
  );
  if (bare?.length) {
    const bareP95 = percentile(bare, 95);
    console.log(
      `  bare key press in the same page: p50 ${percentile(bare, 50).toFixed(1)} ms, ` +
        `p95 ${bareP95.toFixed(1)} ms; ${label} p95 / bare p95: ${(p95 / bareP95).toFixed(2)}x`,
    );
  }
  reportFigure(`${label}, p95 / one 60 Hz frame`, frames, '<=', goalFrames);
}
