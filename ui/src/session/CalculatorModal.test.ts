import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import CalculatorModal from './CalculatorModal.vue';

function calculator() {
  return mount(CalculatorModal, { attachTo: document.body });
}

describe('CalculatorModal', () => {
  it('computes from its keys, highlighting the pending operator', async () => {
    const w = calculator();
    for (const key of ['1', '2', '×']) await w.find(`[data-key="${key}"]`).trigger('click');
    expect(w.find('[data-key="×"]').classes()).toContain('active');
    expect(w.find('[data-test="calculator-pending"]').text()).toBe('12 ×');
    for (const key of ['3', '=']) await w.find(`[data-key="${key}"]`).trigger('click');
    expect(w.find('[data-test="calculator-display"]').text()).toBe('36');
    expect(w.find('[data-key="×"]').classes()).not.toContain('active');
    w.unmount();
  });

  it('takes typed digits and operators, Enter as "="', async () => {
    const w = calculator();
    const pad = w.find('[data-test="calculator"]');
    for (const key of ['7', '/', '0', 'Enter']) await pad.trigger('keydown', { key });
    expect(w.find('[data-test="calculator-display"]').text()).toBe('Error');
    w.unmount();
  });

  it('closes by a click beside it, on its handle or with Escape', async () => {
    const w = calculator();
    await w.find('.modal-backdrop').trigger('click');
    await w.find('.handle').trigger('click');
    await w.find('[data-test="calculator"]').trigger('keydown', { key: 'Escape' });
    expect(w.emitted('close')).toHaveLength(3);
    // A click inside the sheet is not a click beside it.
    await w.find('[data-key="5"]').trigger('click');
    expect(w.emitted('close')).toHaveLength(3);
    w.unmount();
  });
});
