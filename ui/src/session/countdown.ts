import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue';

export type TimerLook = 'normal' | 'warning' | 'danger';

/** The thresholds, in seconds left, at which the student is warned. */
export const WARNING_THRESHOLDS = [300, 60] as const;
export type WarningThreshold = (typeof WARNING_THRESHOLDS)[number];
/** A warning is still worth giving this long after its threshold passed. */
const WARNING_WINDOW_S = 30;
const TICK_MS = 1000;

export function secondsLeft(deadlineMs: number, nowMs: number): number {
  return Math.max(0, Math.ceil((deadlineMs - nowMs) / 1000));
}

const two = (n: number) => String(n).padStart(2, '0');

/** H:MM:SS from one hour left, else MM:SS. */
export function formatCountdown(seconds: number): string {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
}

export function timerLook(seconds: number): TimerLook {
  if (seconds <= 60) return 'danger';
  if (seconds <= 300) return 'warning';
  return 'normal';
}

/**
 * Decides which warnings are due. A threshold whose window had already passed
 * when the countdown was first shown is never given, so a student coming back
 * late is not told of a moment long gone.
 */
export class WarningTracker {
  private readonly done = new Set<WarningThreshold>();
  private seen = false;

  /** The warnings to give now, at most once each. */
  due(seconds: number): WarningThreshold[] {
    if (!this.seen) {
      this.seen = true;
      for (const t of WARNING_THRESHOLDS) if (seconds <= t - WARNING_WINDOW_S) this.done.add(t);
    }
    const out: WarningThreshold[] = [];
    for (const t of WARNING_THRESHOLDS) {
      if (!this.done.has(t) && seconds <= t && seconds > t - WARNING_WINDOW_S) {
        this.done.add(t);
        out.push(t);
      }
    }
    return out;
  }
}

export interface Countdown {
  seconds: Readonly<Ref<number>>;
}

/**
 * A countdown to `deadline` (ms since the epoch) ticking every second and at
 * once when the window is shown again (timers are throttled while hidden).
 * Calls `onWarning` for each due warning and `onExpire` once at zero.
 */
export function useCountdown(
  deadline: () => number,
  handlers: { onWarning: (threshold: WarningThreshold) => void; onExpire: () => void },
): Countdown {
  const seconds = ref(secondsLeft(deadline(), Date.now()));
  const warnings = new WarningTracker();
  let timer: ReturnType<typeof setInterval> | null = null;
  let expired = false;

  function stop() {
    if (timer !== null) clearInterval(timer);
    timer = null;
  }

  function tick() {
    if (expired) return;
    seconds.value = secondsLeft(deadline(), Date.now());
    for (const t of warnings.due(seconds.value)) handlers.onWarning(t);
    if (seconds.value === 0) {
      expired = true;
      stop();
      handlers.onExpire();
    }
  }

  function onVisibility() {
    if (document.visibilityState === 'visible') tick();
  }

  onMounted(() => {
    tick();
    if (!expired) timer = setInterval(tick, TICK_MS);
    document.addEventListener('visibilitychange', onVisibility);
  });
  onBeforeUnmount(() => {
    stop();
    document.removeEventListener('visibilitychange', onVisibility);
  });
  return { seconds };
}
