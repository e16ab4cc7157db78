import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import CalculatorModal from './CalculatorModal.vue';

let wrapper: ReturnType<typeof mount> | null = null;

async function calculator() {
  wrapper = mount(CalculatorModal, { attachTo: document.body });
  await flushPromises();
  return wrapper;
}

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
});

/** A key as the keyboard sends it, to whatever holds the focus (the page when nothing does). */
function type(...keys: string[]) {
  for (const key of keys) {
    const target = document.activeElement ?? document.body;
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  }
  return flushPromises();
}

const display = () => wrapper!.find('[data-test="calculator-display"]').text();

describe('CalculatorModal', () => {
  it('computes from its keys, highlighting the pending operator', async () => {
    const w = await calculator();
    for (const key of ['1', '2', '×']) await w.find(`[data-key="${key}"]`).trigger('click');
    expect(w.find('[data-key="×"]').classes()).toContain('active');
    expect(w.find('[data-test="calculator-pending"]').text()).toBe('12 ×');
    for (const key of ['3', '=']) await w.find(`[data-key="${key}"]`).trigger('click');
    expect(display()).toBe('36');
    expect(w.find('[data-key="×"]').classes()).not.toContain('active');
  });

  it('opens with the keyboard inside it, on its display', async () => {
    const w = await calculator();
    expect(document.activeElement).toBe(w.find('.screen').element);
  });

  it('takes typed sums wherever the focus is, Enter evaluating and keeping it open', async () => {
    const w = await calculator();
    await type('1', '2', '*', '3', 'Enter');
    expect(display()).toBe('36');
    (document.activeElement as HTMLElement).blur();
    await type('7', '/', '0', '=');
    expect(display()).toBe('Error');
    // Enter on a focused key or on the close button evaluates; it does not click them.
    for (const focused of ['[data-key="5"]', '[data-test="calculator-close"]']) {
      (w.find(focused).element as HTMLElement).focus();
      await type('Delete', '4', '+', '5', 'Enter');
      expect(display()).toBe('9');
    }
    await type('1', '2', '3', 'Backspace');
    expect(display()).toBe('12');
    expect(w.emitted('close')).toBeUndefined();
  });

  it('closes by a click beside it, on its close button or with Escape', async () => {
    const w = await calculator();
    await w.find('.modal-backdrop').trigger('click');
    await w.find('[data-test="calculator-close"]').trigger('click');
    await type('Escape');
    (document.activeElement as HTMLElement).blur();
    await type('Escape');
    expect(w.emitted('close')).toHaveLength(4);
    // A click inside the box is not a click beside it.
    await w.find('[data-key="5"]').trigger('click');
    expect(w.emitted('close')).toHaveLength(4);
  });

  it('keeps Tab inside it', async () => {
    const w = await calculator();
    const buttons = w.findAll('button').map((b) => b.element as HTMLElement);
    buttons.at(-1)!.focus();
    await type('Tab');
    expect(document.activeElement).toBe(buttons[0]);
    const shiftTab = new KeyboardEvent('keydown', {
      key: 'Tab',
      shiftKey: true,
      bubbles: true,
      cancelable: true,
    });
    buttons[0]!.dispatchEvent(shiftTab);
    expect(document.activeElement).toBe(buttons.at(-1));
  });
});
