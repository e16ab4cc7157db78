import { markRaw, shallowRef, type Component } from 'vue';

export type ToastType = 'info' | 'success' | 'warning' | 'danger';

export interface Toast {
  readonly id: number;
  readonly message: string;
  readonly type: ToastType;
  readonly icon: Component | null;
}

/** The toast on screen, if any: one at a time, a new one replaces it. */
export const currentToast = shallowRef<Toast | null>(null);

let timer: ReturnType<typeof setTimeout> | null = null;
let nextId = 1;

/** Shows a short message that hides by itself after `durationMs` (restarted by each new toast). */
export function showToast(
  message: string,
  type: ToastType = 'info',
  options: { icon?: Component; durationMs?: number } = {},
): void {
  if (timer !== null) clearTimeout(timer);
  currentToast.value = {
    id: nextId++,
    message,
    type,
    icon: options.icon ? markRaw(options.icon) : null,
  };
  timer = setTimeout(hideToast, options.durationMs ?? 3000);
}

/** Hides the toast at once and drops its timer (a screen being left calls this). */
export function hideToast(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  currentToast.value = null;
}
