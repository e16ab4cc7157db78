// Timing marks in the page for the library's benchmark: when the core's answer
// arrived and when the screen drawn from it reached the glass. Only the page's
// own work lies between them, so the figure reads as a share of one frame.

function mark(name: string): void {
  performance.clearMarks(name);
  performance.mark(name);
}

/** The data for `measure` has just arrived. */
export function markArrived(measure: string): void {
  mark(`${measure}:data`);
}

/**
 * Call once the DOM holds the new state. `{measure}-work` ends once style and
 * layout are done (forced here, which the frame would do anyway); `{measure}`
 * ends after the paint: the frame that paints runs the animation callback, and
 * a task queued from there runs after it. The gap between them is mostly the
 * wait for the display's next frame.
 */
export function markDrawn(measure: string): void {
  void document.documentElement.offsetHeight;
  mark(`${measure}:laid-out`);
  performance.clearMeasures(`${measure}-work`);
  performance.measure(`${measure}-work`, `${measure}:data`, `${measure}:laid-out`);
  requestAnimationFrame(() => {
    setTimeout(() => {
      mark(`${measure}:drawn`);
      performance.clearMeasures(measure);
      performance.measure(measure, `${measure}:data`, `${measure}:drawn`);
    }, 0);
  });
}
