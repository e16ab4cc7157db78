import { afterEach, describe, expect, it } from 'vitest';
import { focusablesIn, initialFocus, trapTab, wrapTarget } from './focusTrap';

function box(html: string): HTMLElement {
  const el = document.createElement('div');
  el.tabIndex = -1;
  el.innerHTML = html;
  document.body.append(el);
  return el;
}

afterEach(() => {
  document.body.innerHTML = '';
});

const CONTROLS = `
  <button id="a">A</button>
  <button id="off" disabled>Off</button>
  <input id="b" />
  <input type="hidden" />
  <button id="roving" tabindex="-1">Other tab</button>
  <div inert><button id="inert">Behind</button></div>
  <span id="c" tabindex="0">C</span>`;

describe('focusablesIn', () => {
  it('lists what Tab reaches, in order, leaving out disabled, hidden, -1 and inert', () => {
    expect(focusablesIn(box(CONTROLS)).map((el) => el.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('focusablesIn with radio buttons', () => {
  const REASONS = `
    <input type="radio" name="reason" id="r1" />
    <input type="radio" name="reason" id="r2" />
    <input type="radio" name="reason" id="r3" />
    <textarea id="note"></textarea>`;

  it.each([
    [null, ['r1', 'note']],
    ['r3', ['r3', 'note']],
  ])('counts a group as one stop (checked: %s)', (checked, expected) => {
    const b = box(REASONS);
    if (checked) (b.querySelector(`#${checked}`) as HTMLInputElement).checked = true;
    expect(focusablesIn(b).map((el) => el.id)).toEqual(expected);
  });

  it('sends Shift+Tab from the checked radio, the first stop, round to the end', () => {
    const b = box(REASONS);
    const r3 = b.querySelector<HTMLInputElement>('#r3')!;
    r3.checked = true;
    expect(wrapTarget(focusablesIn(b), r3, true, b)?.id).toBe('note');
  });
});

describe('wrapTarget', () => {
  // From where, which way → where the trap sends the keyboard (null: the browser's own move).
  it.each([
    ['a', false, null],
    ['b', false, null],
    ['c', false, 'a'],
    ['a', true, 'c'],
    ['b', true, null],
    ['box', false, 'a'],
    ['box', true, 'c'],
    ['outside', false, 'a'],
    ['outside', true, 'c'],
  ])('Tab from %s (backwards: %s) goes to %s', (from, backwards, to) => {
    const b = box(CONTROLS);
    const outside = document.createElement('button');
    document.body.append(outside);
    const active = from === 'box' ? b : from === 'outside' ? outside : b.querySelector(`#${from}`);
    const got = wrapTarget(focusablesIn(b), active, backwards, b);
    expect(got?.id ?? null).toBe(to);
  });

  it('has nowhere to go in a box without controls', () => {
    const b = box('<p>Only text</p>');
    expect(wrapTarget(focusablesIn(b), b, false, b)).toBeNull();
  });
});

describe('trapTab', () => {
  const tab = (shiftKey = false) =>
    new KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true, cancelable: true });

  it('wraps from the last control to the first and back, taking the key only then', () => {
    const b = box(CONTROLS);
    const [first, middle, last] = focusablesIn(b);
    last!.focus();
    const forward = tab();
    trapTab(forward, b);
    expect(forward.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(first);

    const back = tab(true);
    trapTab(back, b);
    expect(document.activeElement).toBe(last);

    middle!.focus();
    const inside = tab();
    trapTab(inside, b);
    expect(inside.defaultPrevented).toBe(false);
    expect(document.activeElement).toBe(middle);
  });

  it('holds Shift+Tab that WebKitGTK names by its physical key only', () => {
    const b = box(CONTROLS);
    const [first, , last] = focusablesIn(b);
    first!.focus();
    const event = new KeyboardEvent('keydown', {
      key: 'Unidentified',
      code: 'Tab',
      shiftKey: true,
      bubbles: true,
      cancelable: true,
    });
    trapTab(event, b);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(last);
  });

  it('keeps the keyboard put in a box with nothing to reach, and leaves other keys alone', () => {
    const b = box('<p>Only text</p>');
    b.focus();
    const event = tab();
    trapTab(event, b);
    expect(event.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(b);

    const other = new KeyboardEvent('keydown', { key: 'a', cancelable: true });
    trapTab(other, b);
    expect(other.defaultPrevented).toBe(false);
  });
});

describe('initialFocus', () => {
  it.each([
    [
      'the control marked data-autofocus',
      '<button>One</button><button data-autofocus id="x">Two</button>',
      'x',
    ],
    ['else the first control', '<p>Text</p><button id="x">One</button><button>Two</button>', 'x'],
    ['else the box itself', '<p>Text</p>', 'box'],
  ])('is %s', (_what, html, expected) => {
    const b = box(html);
    b.id = 'box';
    expect(initialFocus(b).id).toBe(expected);
  });
});
