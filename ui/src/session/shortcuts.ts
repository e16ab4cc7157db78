/** What a key press asks the exam screen to do. */
export type ShortcutAction =
  | { kind: 'answer'; index: number }
  | { kind: 'toggleExplanation' }
  | { kind: 'closeExplanation' }
  | { kind: 'next' }
  | { kind: 'prev' }
  | { kind: 'toggleFlag' }
  | { kind: 'openSubmit' };

export interface ShortcutContext {
  /** An active session is on screen. */
  active: boolean;
  submitting: boolean;
  /** A dialog of the screen (submit, report, calculator, leave) or the app dialog is open. */
  overlayOpen: boolean;
  explanationOpen: boolean;
  practice: boolean;
  currentAnswered: boolean;
  optionCount: number;
}

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

const TEXT_INPUT_TYPES = new Set([
  'text',
  'search',
  'email',
  'number',
  'password',
  'tel',
  'url',
  'date',
  'time',
]);

/** Typing into a field must never answer a question. */
export function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target.getAttribute('contenteditable') === 'true') return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  return target instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(target.type || 'text');
}

const LETTERS = ['a', 'b', 'c', 'd'];

/** A control that does something of its own with Enter (a button, a link, a field). */
function takesEnter(target: EventTarget | null): boolean {
  return (
    target instanceof Element &&
    target.closest('button, a[href], input, select, textarea, [role="button"], [role="tab"]') !==
      null
  );
}

/** The action for a key, or null when the key is not the screen's to take. */
export function shortcutFor(event: KeyLike, ctx: ShortcutContext): ShortcutAction | null {
  if (!ctx.active || ctx.submitting) return null;
  if (event.ctrlKey || event.metaKey || event.altKey || isTyping(event.target)) return null;
  if (event.key === 'Escape') return ctx.explanationOpen ? { kind: 'closeExplanation' } : null;
  if (ctx.overlayOpen) return null;
  if (event.key === 'ArrowRight') return { kind: 'next' };
  if (event.key === 'ArrowLeft') return { kind: 'prev' };
  // In practice Enter goes on from an answered question, as N does.
  if (event.key === 'Enter') {
    return ctx.practice && ctx.currentAnswered && !takesEnter(event.target)
      ? { kind: 'next' }
      : null;
  }
  const key = event.key.length === 1 ? event.key.toLowerCase() : '';
  const option = LETTERS.indexOf(key);
  if (option >= 0) return option < ctx.optionCount ? { kind: 'answer', index: option } : null;
  switch (key) {
    case 'e':
      return ctx.practice && ctx.currentAnswered ? { kind: 'toggleExplanation' } : null;
    case 'n':
      return { kind: 'next' };
    case 'p':
      return { kind: 'prev' };
    case 'm':
    case 'f':
      return { kind: 'toggleFlag' };
    case 's':
      return { kind: 'openSubmit' };
    default:
      return null;
  }
}
