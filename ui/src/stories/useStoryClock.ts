import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue';

// The shown story's clock: it advances only while the window is visible and
// nothing holds it (a press, an open menu, a photo still loading), and calls
// `onEnd` once the story's time is up.

export const STORY_MS = 5000;

export function useStoryClock(held: Ref<boolean>, onEnd: () => void) {
  const elapsed = ref(0);
  let frame = 0;
  let last: number | null = null;

  function tick(now: number) {
    const running = !held.value && document.visibilityState === 'visible';
    if (running && last !== null) {
      elapsed.value = Math.min(STORY_MS, elapsed.value + (now - last));
      if (elapsed.value >= STORY_MS) {
        last = null;
        onEnd();
        frame = requestAnimationFrame(tick);
        return;
      }
    }
    last = running ? now : null;
    frame = requestAnimationFrame(tick);
  }

  function restart() {
    elapsed.value = 0;
    last = null;
  }

  onMounted(() => {
    frame = requestAnimationFrame(tick);
  });
  onBeforeUnmount(() => cancelAnimationFrame(frame));

  return { elapsed, restart };
}
