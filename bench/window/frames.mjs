// What a student feels: the time from an input (a key, a click) to the first
// frame painted after the screen changed, measured inside the page so the
// driver's own round trips stay out of the figure. A probe records the input's
// event time, watches the page for the change it names, and stamps the moment
// after the next paint (a task queued from the frame's animation callback runs
// once that frame is drawn). Figures are reported against one 60 Hz frame.
export const FRAME_MS = 1000 / 60;

// Installs the probe. `changed` is the body of a function of `before`, the text
// the probe took at the input, and returns true once the screen shows what follows it;
// `snapshot` is the body of a function returning that text. `events` are the
// input events that start a measurement.
export function installProbe(driver, { snapshot, changed, events = ['keydown'] }) {
  // Inlined rather than built with Function(): the page's policy forbids eval.
  return driver.executeScript(
    `const events = arguments[0];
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
         probe.pending = { start: e.timeStamp, before: snapshot() };
         queueMicrotask(finish);
       }, true);
     }
     new MutationObserver(finish).observe(document.body,
       { subtree: true, childList: true, characterData: true, attributes: true });`,
    events,
  );
}

// Resolves once the probe holds `count` samples (or fails naming the wait).
export async function samplesReach(
  driver,
  count,
  { timeout = 10000, what = 'the next frame' } = {},
) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const n = await driver.executeScript('return window.__latencyProbe.samples.length;');
    if (n >= count) return;
    if (Date.now() > deadline)
      throw new Error(`timed out waiting for ${what} (${n} of ${count} samples)`);
    await new Promise((r) => setTimeout(r, 15));
  }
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
// headline "FIGURE" line scripts/bench gathers into its summary.
export function report(label, values, goalFrames) {
  const p50 = percentile(values, 50);
  const p95 = percentile(values, 95);
  const frames = p95 / FRAME_MS;
  console.log(
    `${label}: n=${values.length} p50 ${p50.toFixed(1)} ms (${(p50 / FRAME_MS).toFixed(2)} frames), ` +
      `p95 ${p95.toFixed(1)} ms (${frames.toFixed(2)} frames)`,
  );
  console.log(
    `FIGURE ${label}, p95 / one 60 Hz frame: ${frames.toFixed(2)}x ` +
      `(goal <= ${goalFrames}: ${frames <= goalFrames ? 'met' : 'not met'})`,
  );
}
