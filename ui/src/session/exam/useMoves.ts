import { goTo, refreshExam } from '@/bridge/examClient';
import { afterPaint } from '../afterPaint';
import type { ExamState } from './examState';

/**
 * Moving between questions without waiting for the core: the page holds the
 * session's question list, so the next question is drawn at once and the core
 * is told where the student is once it is painted. The core stays the owner of
 * the position: a move it refuses falls back to the position it holds, and
 * once every move sent has been answered the screen reads the store's position
 * again.
 */
export function useMoves(state: ExamState) {
  let inFlight = 0;

  async function settled(): Promise<void> {
    inFlight -= 1;
    if (inFlight > 0 || !state.shownMove.value) return;
    // The answer can arrive before the snapshot that follows it: read the
    // snapshot first so the screen never shows the position from before the move.
    const shown = state.shownMove.value;
    await refreshExam();
    if (inFlight === 0 && state.shownMove.value === shown) state.shownMove.value = null;
  }

  /** Shows the question at `index` (kept within the session) and has the core move there. */
  function moveTo(index: number): void {
    const session = state.session.value;
    const last = state.total.value - 1;
    if (!session || last < 0) return;
    const target = Math.min(Math.max(index, 0), last);
    if (target === state.currentIndex.value) return;
    state.shownMove.value = { sessionId: session.id, index: target };
    inFlight += 1;
    sendAfterPaint(target);
  }

  // The core hears of a move once the question it leads to is painted: its
  // work and its answer then never compete with drawing that question (on a
  // two-core laptop they did). Moves go in the order they were made.
  const unsent: number[] = [];
  function sendAfterPaint(target: number): void {
    unsent.push(target);
    if (unsent.length === 1) void afterPaint().then(sendUnsent);
  }
  function sendUnsent(): void {
    for (const target of unsent.splice(0)) {
      void goTo(target).then(settled, (e: unknown) => {
        // The core kept its position; settling shows it again.
        console.error('[exam] could not move', e);
        return settled();
      });
    }
  }

  return {
    moveTo,
    next: () => moveTo(state.currentIndex.value + 1),
    prev: () => moveTo(state.currentIndex.value - 1),
  };
}
