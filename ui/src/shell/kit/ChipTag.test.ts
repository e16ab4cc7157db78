import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import ChipTag from './ChipTag.vue';

describe('ChipTag', () => {
  it('is a plain label by default', () => {
    const w = mount(ChipTag, { slots: { default: 'JAMB 2019' } });
    expect(w.element.tagName).toBe('SPAN');
    expect(w.text()).toBe('JAMB 2019');
    expect(w.attributes('aria-pressed')).toBeUndefined();
  });

  it.each([
    [true, 'true'],
    [false, 'false'],
  ])(
    'as a toggle pressed %s says aria-pressed="%s" and reports its click',
    async (pressed, said) => {
      const w = mount(ChipTag, { props: { as: 'toggle', pressed }, slots: { default: 'Optics' } });
      expect(w.element.tagName).toBe('BUTTON');
      expect(w.attributes('type')).toBe('button');
      expect(w.attributes('aria-pressed')).toBe(said);
      await w.trigger('click');
      expect(w.emitted('click')).toHaveLength(1);
    },
  );

  it('is a disabled toggle when told', () => {
    const w = mount(ChipTag, { props: { as: 'toggle', disabled: true } });
    expect(w.attributes('disabled')).toBeDefined();
  });
});
