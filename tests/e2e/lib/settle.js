// A screen is judged only once it has settled: its fonts are in and no finite
// animation or transition is still moving. A screenshot or an accessibility check
// taken mid-slide sees half-transparent text, and whether it does depends on the
// machine's speed; endless animations (a spinner) never finish and are left out.
import assert from 'node:assert/strict';

// Watched from inside the page: still means still after two more frames, because a
// transition (Vue's enter classes) may only begin on the frame after a change.
const SETTLE = `
  const [timeout, done] = arguments;
  const until = Date.now() + timeout;
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const moving = () =>
    document.getAnimations().filter((a) => {
      const endless = a.effect?.getTiming().iterations === Infinity;
      return !endless && (a.playState === 'running' || a.pending);
    });
  (async () => {
    for (;;) {
      if (document.fonts) await document.fonts.ready;
      const before = moving();
      if (before.length === 0) {
        await frames();
        if (moving().length === 0) return done({ ok: true });
      } else if (Date.now() > until) {
        const names = before.map((a) => a.animationName || a.transitionProperty || a.id || 'animation');
        return done({ ok: false, moving: names });
      } else {
        await Promise.race([
          Promise.allSettled(before.map((a) => a.finished)),
          new Promise((r) => setTimeout(r, Math.max(0, until - Date.now()))),
        ]);
      }
    }
  })().catch((e) => done({ ok: false, error: String(e) }));`;

// Waits until the page is still; fails naming what keeps moving.
export async function settled(driver, { timeout = 10000 } = {}) {
  const result = await driver.executeAsyncScript(SETTLE, timeout);
  assert.ok(
    result.ok,
    `the page did not settle in ${timeout} ms: ${result.error ?? result.moving?.join(', ')}`,
  );
}
