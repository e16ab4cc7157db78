import { describe, expect, it } from 'vitest';
import { shortcutFor, type KeyLike, type ShortcutContext } from './shortcuts';

const mock: ShortcutContext = {
  active: true,
  submitting: false,
  overlayOpen: false,
  explanationOpen: false,
  practice: false,
  currentAnswered: false,
  optionCount: 4,
};

function key(k: string, extra: Partial<KeyLike> = {}): KeyLike {
  return { key: k, ctrlKey: false, metaKey: false, altKey: false, target: document.body, ...extra };
}

describe('exam shortcuts', () => {
  it.each([
    ['a', { kind: 'answer', index: 0 }],
    ['B', { kind: 'answer', index: 1 }],
    ['d', { kind: 'answer', index: 3 }],
    ['n', { kind: 'next' }],
    ['ArrowRight', { kind: 'next' }],
    ['p', { kind: 'prev' }],
    ['ArrowLeft', { kind: 'prev' }],
    ['m', { kind: 'toggleFlag' }],
    ['f', { kind: 'toggleFlag' }],
    ['s', { kind: 'openSubmit' }],
    ['e', null],
    ['x', null],
    ['Enter', null],
    ['Escape', null],
  ])('in a mock, %s → %j', (k, action) => {
    expect(shortcutFor(key(k), mock)).toEqual(action);
  });

  it('goes on with Enter in practice once answered, unless a control takes Enter itself', () => {
    const answered = { ...mock, practice: true, currentAnswered: true };
    const button = document.createElement('button');
    const link = document.createElement('a');
    link.href = '#';
    const inside = document.createElement('span');
    button.append(inside);
    expect(shortcutFor(key('Enter'), answered)).toEqual({ kind: 'next' });
    expect(shortcutFor(key('Enter'), { ...answered, currentAnswered: false })).toBeNull();
    expect(shortcutFor(key('Enter'), { ...answered, overlayOpen: true })).toBeNull();
    for (const target of [button, inside, link]) {
      expect(shortcutFor(key('Enter', { target }), answered)).toBeNull();
    }
  });

  it('does not answer with a letter the question has no option for; "e" never answers', () => {
    expect(shortcutFor(key('d'), { ...mock, optionCount: 3 })).toBeNull();
    expect(shortcutFor(key('c'), { ...mock, optionCount: 3 })).toEqual({
      kind: 'answer',
      index: 2,
    });
    expect(shortcutFor(key('e'), { ...mock, optionCount: 5 })).toBeNull();
  });

  it('toggles the explanation in practice only once the question is answered', () => {
    const practice = { ...mock, practice: true };
    expect(shortcutFor(key('e'), practice)).toBeNull();
    expect(shortcutFor(key('e'), { ...practice, currentAnswered: true })).toEqual({
      kind: 'toggleExplanation',
    });
  });

  it('lets Escape close an open explanation, even over a dialog, and nothing else', () => {
    const open = { ...mock, explanationOpen: true };
    expect(shortcutFor(key('Escape'), open)).toEqual({ kind: 'closeExplanation' });
    expect(shortcutFor(key('Escape'), { ...open, overlayOpen: true })).toEqual({
      kind: 'closeExplanation',
    });
  });

  it.each([
    ['a dialog is open', { overlayOpen: true }, {}],
    ['a submit is running', { submitting: true }, {}],
    ['there is no active session', { active: false }, {}],
    ['Ctrl is held', {}, { ctrlKey: true }],
    ['Alt is held', {}, { altKey: true }],
    ['Meta is held', {}, { metaKey: true }],
  ])('ignores keys while %s', (_what, ctx, extra) => {
    for (const k of ['a', 'n', 's', 'ArrowRight']) {
      expect(shortcutFor(key(k, extra), { ...mock, ...ctx })).toBeNull();
    }
  });

  it('ignores keys typed into a text field, a text area or an editable element', () => {
    const input = document.createElement('input');
    const textarea = document.createElement('textarea');
    const editable = document.createElement('div');
    editable.setAttribute('contenteditable', 'true');
    const checkbox = document.createElement('input');
    checkbox.type = 'checkbox';
    for (const target of [input, textarea, editable]) {
      expect(shortcutFor(key('a', { target }), mock)).toBeNull();
    }
    expect(shortcutFor(key('a', { target: checkbox }), mock)).toEqual({ kind: 'answer', index: 0 });
  });
});
