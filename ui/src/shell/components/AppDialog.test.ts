import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { alertDialog, closeDialog, confirmDialog, isDialogOpen } from '../dialog';
import AppDialog from './AppDialog.vue';

let wrapper: VueWrapper;
let opener: HTMLButtonElement;

beforeEach(() => {
  opener = document.createElement('button');
  opener.textContent = 'Discard';
  document.body.append(opener);
  opener.focus();
  wrapper = mount(AppDialog, { attachTo: document.body });
});

afterEach(() => {
  closeDialog(false);
  wrapper.unmount();
  opener.remove();
});

const box = () => document.querySelector<HTMLElement>('[role="alertdialog"]');
const buttons = () =>
  [...(box()?.querySelectorAll('button') ?? [])].map((b) => b.textContent?.trim());
const click = async (selector: string) => {
  document.querySelector<HTMLElement>(selector)!.click();
  await flushPromises();
};
const pressEscape = async (target: EventTarget = document.activeElement ?? document.body) => {
  const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  await flushPromises();
  return event;
};

describe('app dialog', () => {
  it('asks with the defaults, as an accessible modal, focused on the confirming button', async () => {
    const answer = confirmDialog({
      title: 'Discard this exam?',
      message: 'Your answers are lost.',
    });
    await flushPromises();
    const dialog = box()!;
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    const title = document.getElementById(dialog.getAttribute('aria-labelledby')!);
    const message = document.getElementById(dialog.getAttribute('aria-describedby')!);
    expect(title?.textContent).toBe('Discard this exam?');
    expect(message?.textContent?.trim()).toBe('Your answers are lost.');
    expect(buttons()).toEqual(['Cancel', 'OK']);
    expect(document.activeElement?.textContent?.trim()).toBe('OK');
    expect(isDialogOpen.value).toBe(true);

    await click('[data-test="dialog-confirm"]');
    await expect(answer).resolves.toBe(true);
    expect(box()).toBeNull();
    expect(isDialogOpen.value).toBe(false);
    expect(document.activeElement).toBe(opener);
  });

  it('uses the given texts and the warning look', async () => {
    void confirmDialog({
      title: 'End this battle now?',
      confirmText: 'End battle',
      cancelText: 'Keep playing',
      danger: true,
    });
    await flushPromises();
    expect(buttons()).toEqual(['Keep playing', 'End battle']);
    expect(box()!.hasAttribute('aria-describedby')).toBe(false);
    expect(document.querySelector('[data-test="dialog-confirm"]')!.classList).toContain('danger');
  });

  it.each([
    ['the cancelling button', () => click('[data-test="dialog-cancel"]')],
    ['a click outside the box', () => click('.dialog-backdrop')],
    ['Escape', () => pressEscape()],
  ])('answers false on %s', async (_label, act) => {
    const answer = confirmDialog({ title: 'Leave the drill?' });
    await flushPromises();
    await act();
    await expect(answer).resolves.toBe(false);
    expect(box()).toBeNull();
  });

  it('does not close on a click inside the box', async () => {
    void confirmDialog({ title: 'Leave the drill?', message: 'Progress is kept.' });
    await flushPromises();
    await click('.dialog-message');
    expect(box()).not.toBeNull();
  });

  it('answers an open request false when a second one opens', async () => {
    const first = confirmDialog({ title: 'Leave the battle?' });
    await flushPromises();
    const second = confirmDialog({ title: 'Not submitted yet' });
    await expect(first).resolves.toBe(false);
    await flushPromises();
    expect(document.querySelectorAll('[role="alertdialog"]')).toHaveLength(1);
    expect(box()!.textContent).toContain('Not submitted yet');
    expect(document.activeElement?.textContent?.trim()).toBe('OK');
    await click('[data-test="dialog-confirm"]');
    await expect(second).resolves.toBe(true);
    expect(document.activeElement).toBe(opener);
  });

  it('shows an alert without a cancelling button, still dismissed by Escape or outside', async () => {
    const viaEscape = alertDialog({ title: 'Saved', confirmText: 'Got it' });
    await flushPromises();
    expect(buttons()).toEqual(['Got it']);
    await pressEscape();
    await expect(viaEscape).resolves.toBe(false);

    const viaOutside = alertDialog({ title: 'Saved' });
    await flushPromises();
    await click('.dialog-backdrop');
    await expect(viaOutside).resolves.toBe(false);
  });

  it('takes Escape before every other key handler while open, and only then', async () => {
    const seen: string[] = [];
    const onWindow = () => seen.push('window capture');
    const onDocument = () => seen.push('document');
    window.addEventListener('keydown', onWindow, { capture: true });
    document.addEventListener('keydown', onDocument);
    try {
      const answer = confirmDialog({ title: 'Discard this exam?' });
      await flushPromises();
      const event = await pressEscape(opener);
      await expect(answer).resolves.toBe(false);
      expect(event.defaultPrevented).toBe(true);
      expect(seen).toEqual([]);

      await pressEscape(opener);
      expect(seen).toEqual(['window capture', 'document']);
    } finally {
      window.removeEventListener('keydown', onWindow, { capture: true });
      document.removeEventListener('keydown', onDocument);
    }
  });

  it('keeps Tab inside the dialog', async () => {
    void confirmDialog({ title: 'Leave the drill?' });
    await flushPromises();
    const [cancel, confirm] = [...box()!.querySelectorAll('button')];
    const tab = (shiftKey: boolean) =>
      document.activeElement!.dispatchEvent(
        new KeyboardEvent('keydown', { key: 'Tab', shiftKey, bubbles: true, cancelable: true }),
      );
    expect(document.activeElement).toBe(confirm);
    tab(false);
    expect(document.activeElement).toBe(cancel);
    tab(true);
    expect(document.activeElement).toBe(confirm);
  });
});
