import { computed, shallowRef } from 'vue';

export interface DialogOptions {
  title: string;
  message?: string;
  /** Label of the confirming button; "OK" by default. */
  confirmText?: string;
  /** Label of the cancelling button; "Cancel" by default, null for none. */
  cancelText?: string | null;
  /** Gives the confirming button the warning look. */
  danger?: boolean;
}

export interface DialogRequest {
  readonly id: number;
  readonly title: string;
  readonly message: string | null;
  readonly confirmText: string;
  readonly cancelText: string | null;
  readonly danger: boolean;
}

interface OpenRequest {
  request: DialogRequest;
  answer: (confirmed: boolean) => void;
}

const open = shallowRef<OpenRequest | null>(null);
let nextId = 1;

/** The request on screen, if any (at most one at a time). */
export const openDialog = computed<DialogRequest | null>(() => open.value?.request ?? null);

/** Screens with their own keyboard shortcuts switch them off while this is true. */
export const isDialogOpen = computed(() => open.value !== null);

/** Answers the open request, if any, and empties the dialog. */
export function closeDialog(confirmed: boolean): void {
  const current = open.value;
  if (!current) return;
  open.value = null;
  current.answer(confirmed);
}

/** Opens one question; a request that was still open is answered "no" first. */
export function showDialog(options: DialogOptions): Promise<boolean> {
  closeDialog(false);
  installEscapeKey();
  return new Promise<boolean>((resolve) => {
    open.value = {
      request: {
        id: nextId++,
        title: options.title,
        message: options.message ? options.message : null,
        confirmText: options.confirmText ?? 'OK',
        cancelText: options.cancelText === undefined ? 'Cancel' : options.cancelText,
        danger: options.danger === true,
      },
      answer: resolve,
    };
  });
}

/** Asks before a step; true only when the student confirms. */
export function confirmDialog(options: DialogOptions): Promise<boolean> {
  return showDialog(options);
}

/** A message that only needs acknowledging: no cancelling button. */
export function alertDialog(options: Omit<DialogOptions, 'cancelText'>): Promise<boolean> {
  return showDialog({ ...options, cancelText: null });
}

let escapeInstalled = false;

/**
 * Escape belongs to the open dialog before anything else: a capturing listener
 * on the window, added before any screen's own key handlers, answers "no" and
 * stops the key there.
 */
export function installEscapeKey(): void {
  if (escapeInstalled || typeof window === 'undefined') return;
  escapeInstalled = true;
  window.addEventListener(
    'keydown',
    (event) => {
      if (event.key !== 'Escape' || !open.value) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      closeDialog(false);
    },
    { capture: true },
  );
}
