/** The longest the wait lasts: a hidden window draws no frames. */
const PAINT_WAIT_MS = 100;

/**
 * Resolves once the frame being drawn has been painted (a task queued from the
 * frame's animation callback runs after it), or after a short wait in a window
 * that draws no frames, so what waits for the paint is never held for good.
 */
export function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve));
    setTimeout(resolve, PAINT_WAIT_MS);
  });
}
