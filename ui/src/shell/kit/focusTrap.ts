// Keeping the keyboard inside a modal box and giving it back afterwards: one
// rule for every dialog and sheet, so Tab wraps the same way everywhere and
// the student lands back on the control that opened the box.
import { nextTick, onBeforeUnmount, onMounted, type Ref } from 'vue';

const FOCUSABLE = [
  'button:not([disabled])',
  'a[href]',
  'textarea:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  '[tabindex="0"]',
].join(', ');

/** A group of radio buttons is one Tab stop: its checked button, else its first. */
function radioStop(el: HTMLElement, box: HTMLElement): boolean {
  if (!(el instanceof HTMLInputElement) || el.type !== 'radio' || !el.name) return true;
  const group = [...box.querySelectorAll<HTMLInputElement>('input[type="radio"]')].filter(
    (r) => r.name === el.name && !r.disabled,
  );
  const stop = group.find((r) => r.checked) ?? group[0];
  return stop === el;
}

/** The controls Tab reaches inside `box`, in document order (hidden fields and inert parts left out). */
export function focusablesIn(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => {
    // Read from the attribute: a roving tab list marks its other tabs -1.
    const index = el.getAttribute('tabindex');
    return (index === null || Number(index) >= 0) && !el.closest('[inert]') && radioStop(el, box);
  });
}

/**
 * Where Tab (or Shift+Tab) from `active` must go to stay inside a box whose
 * controls are `items`, or null when the browser's own move already stays
 * inside. From the box itself, or from outside it, Tab goes to an end.
 */
export function wrapTarget(
  items: readonly HTMLElement[],
  active: Element | null,
  backwards: boolean,
  box: HTMLElement,
): HTMLElement | null {
  if (items.length === 0) return null;
  const first = items[0]!;
  const last = items[items.length - 1]!;
  const outside = active === box || !active || !box.contains(active);
  if (backwards) return active === first || outside ? last : null;
  return active === last || outside ? first : null;
}

/**
 * Whether the key is Tab. Read from the physical key too: WebKitGTK may name
 * Shift+Tab "Unidentified" (GTK's left-tab key), and the trap must hold then too.
 */
export function isTabKey(event: Pick<KeyboardEvent, 'key' | 'code'>): boolean {
  return event.key === 'Tab' || event.code === 'Tab';
}

/** Keeps a Tab key press inside `box`; other keys pass untouched. */
export function trapTab(event: KeyboardEvent, box: HTMLElement | null): void {
  if (!isTabKey(event) || !box) return;
  const items = focusablesIn(box);
  if (items.length === 0) {
    // Nothing to reach inside: the keyboard stays put rather than leaving the modal.
    event.preventDefault();
    return;
  }
  const target = wrapTarget(items, document.activeElement, event.shiftKey, box);
  if (!target) return;
  event.preventDefault();
  target.focus();
}

/** The control a box opens on: the one marked `data-autofocus`, else its first control, else the box. */
export function initialFocus(box: HTMLElement): HTMLElement {
  return box.querySelector<HTMLElement>('[data-autofocus]') ?? focusablesIn(box)[0] ?? box;
}

/**
 * Gives the keyboard back, when the component goes, to what held it when the
 * component came (if that is still on the page).
 */
export function useReturnFocus(enabled = true): void {
  let opener: HTMLElement | null = null;
  onMounted(() => {
    if (document.activeElement instanceof HTMLElement) opener = document.activeElement;
  });
  onBeforeUnmount(() => {
    if (enabled && opener?.isConnected) opener.focus();
  });
}

/**
 * Moves the keyboard into `box` once it is drawn and, when the box goes away,
 * back to what held it before (if that is still on the page).
 */
export function useFocusTrap(
  box: Ref<HTMLElement | null>,
  options: { returnFocus?: boolean } = {},
) {
  useReturnFocus(options.returnFocus !== false);
  onMounted(async () => {
    await nextTick();
    if (box.value) initialFocus(box.value).focus();
  });
  return { onKeydown: (event: KeyboardEvent) => trapTab(event, box.value) };
}

/**
 * The keys and backdrop of a modal box: Escape (unless something inside took
 * it already) and a click beside the box ask to close it where `dismissible`
 * allows; Tab stays inside; focus in on open and back to the opener after.
 */
export function useModal(
  box: Ref<HTMLElement | null>,
  options: { dismissible: () => boolean; close: () => void; returnFocus?: boolean },
) {
  const trap = useFocusTrap(box, { returnFocus: options.returnFocus });
  function onKeydown(event: KeyboardEvent) {
    if (event.key !== 'Escape') return trap.onKeydown(event);
    // Already taken by what the box holds (the calculator closes itself).
    if (event.defaultPrevented || !options.dismissible()) return;
    event.preventDefault();
    options.close();
  }
  function onBackdrop() {
    if (options.dismissible()) options.close();
  }
  return { onKeydown, onBackdrop };
}
