import type { Component } from 'vue';
import { showToast, type ToastType } from '@/shell/toast';

/** The exam screen's toasts all hide after 3000 ms. */
export function examToast(message: string, type: ToastType, icon: Component): void {
  showToast(message, type, { icon, durationMs: 3000 });
}
