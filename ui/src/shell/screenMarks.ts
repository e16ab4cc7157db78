import { nextTick } from 'vue';

// Marks on the page's own performance timeline: when a screen was entered and
// when what it waited for has been drawn. They cost next to nothing, and they
// let a benchmark in the real window time a screen without reaching into it.

/** Marks "{screen}:enter" now. */
export function markEntered(screen: string): void {
  try {
    performance.mark(`${screen}:enter`);
  } catch {
    // a page without the timeline simply has no marks
  }
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * Marks "{screen}:drawn" once every one of `loads` has settled, the view has
 * taken the data in, and the frame showing it has been painted (the second
 * frame callback runs only after the first frame was drawn).
 */
export async function markDrawn(screen: string, loads: readonly Promise<unknown>[]): Promise<void> {
  await Promise.allSettled(loads);
  await nextTick();
  await nextFrame();
  await nextFrame();
  try {
    performance.mark(`${screen}:drawn`);
  } catch {
    // see markEntered
  }
}
