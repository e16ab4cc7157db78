import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { defineComponent, h, ref } from 'vue';
import ModalDialog from './ModalDialog.vue';
import SheetPanel from './SheetPanel.vue';

// The modal box and the sheet follow one set of keyboard rules; each case runs on both.
const KINDS = [
  ['ModalDialog', ModalDialog, '.modal-backdrop'],
  ['SheetPanel', SheetPanel, '.scrim'],
] as const;

let opener: HTMLButtonElement;
let wrapper: VueWrapper | null = null;

beforeEach(() => {
  opener = document.createElement('button');
  opener.textContent = 'Open';
  document.body.append(opener);
  opener.focus();
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  document.body.innerHTML = '';
});

/** A host that shows the box while `open` is true; the box holds a title and two buttons. */
function host(
  kind: (typeof KINDS)[number][1],
  props: Record<string, unknown> = {},
  autofocus = false,
) {
  const open = ref(true);
  const closes = ref(0);
  const Host = defineComponent({
    setup: () => () =>
      open.value
        ? h(
            kind,
            {
              labelledby: 'box-title',
              ...props,
              onClose: () => {
                closes.value++;
              },
            },
            () => [
              h('h2', { id: 'box-title' }, 'Box title'),
              h('button', { id: 'first' }, 'First'),
              h('button', { id: 'last', ...(autofocus ? { 'data-autofocus': '' } : {}) }, 'Last'),
            ],
          )
        : null,
  });
  wrapper = mount(Host, { attachTo: document.body });
  return { open, closes };
}

const key = (k: string, shiftKey = false) => {
  const event = new KeyboardEvent('keydown', { key: k, shiftKey, bubbles: true, cancelable: true });
  (document.activeElement ?? document.body).dispatchEvent(event);
  return event;
};
const dialog = () => document.querySelector<HTMLElement>('[aria-modal="true"]')!;

describe.each(KINDS)('%s', (_name, kind, backdrop) => {
  it('is a modal dialog named by its title', async () => {
    host(kind);
    await flushPromises();
    expect(dialog().getAttribute('role')).toBe('dialog');
    const title = document.getElementById(dialog().getAttribute('aria-labelledby')!);
    expect(title?.textContent).toBe('Box title');
  });

  it.each([
    [false, 'first'],
    [true, 'last'],
  ])('with data-autofocus %s opens on "%s"', async (autofocus, expected) => {
    host(kind, {}, autofocus);
    await flushPromises();
    expect(document.activeElement?.id).toBe(expected);
  });

  it('wraps Tab and Shift+Tab inside the box', async () => {
    host(kind);
    await flushPromises();
    document.getElementById('last')!.focus();
    expect(key('Tab').defaultPrevented).toBe(true);
    expect(document.activeElement?.id).toBe('first');
    key('Tab', true);
    expect(document.activeElement?.id).toBe('last');
  });

  it('asks to close on Escape and on a click beside it, not on a click inside', async () => {
    const { closes } = host(kind);
    await flushPromises();
    expect(key('Escape').defaultPrevented).toBe(true);
    document.querySelector<HTMLElement>(backdrop)!.click();
    expect(closes.value).toBe(2);
    document.getElementById('first')!.click();
    dialog().click();
    expect(closes.value).toBe(2);
  });

  it('leaves an Escape already taken inside it, and stays open when not dismissible', async () => {
    const { closes } = host(kind, { dismissible: false });
    await flushPromises();
    expect(key('Escape').defaultPrevented).toBe(false);
    document.querySelector<HTMLElement>(backdrop)!.click();
    expect(closes.value).toBe(0);
    wrapper!.unmount();

    const again = host(kind);
    await flushPromises();
    const taken = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    taken.preventDefault();
    document.activeElement!.dispatchEvent(taken);
    expect(again.closes.value).toBe(0);
  });

  it('gives the keyboard back to its opener when it goes', async () => {
    const { open } = host(kind);
    await flushPromises();
    expect(document.activeElement).not.toBe(opener);
    open.value = false;
    await flushPromises();
    expect(document.activeElement).toBe(opener);
  });
});

describe('ModalDialog options', () => {
  it('keeps the keyboard where its caller puts it with returnFocus off', async () => {
    const { open } = host(ModalDialog, { returnFocus: false });
    await flushPromises();
    open.value = false;
    await flushPromises();
    expect(document.activeElement).not.toBe(opener);
  });

  it('is named by `label` without a title, and can be an alert dialog', async () => {
    host(ModalDialog, { labelledby: undefined, label: 'Ebullient', role: 'alertdialog' });
    await flushPromises();
    expect(dialog().getAttribute('aria-label')).toBe('Ebullient');
    expect(dialog().hasAttribute('aria-labelledby')).toBe(false);
    expect(dialog().getAttribute('role')).toBe('alertdialog');
  });
});
