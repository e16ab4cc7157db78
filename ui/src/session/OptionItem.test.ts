import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import OptionItem from './OptionItem.vue';

describe('OptionItem', () => {
  it.each([
    [{ showResult: true, isCorrect: true, selected: true }, 'correct', 'Correct'],
    [{ showResult: true, isCorrect: true, selected: false }, 'correct', 'Correct'],
    [{ showResult: true, isCorrect: false, selected: true }, 'wrong', 'Incorrect'],
    [{ showResult: true, isCorrect: false, selected: false }, 'dimmed', 'Incorrect'],
    [{ showResult: false, isCorrect: true, selected: true }, 'selected', null],
    [{ showResult: false, isCorrect: true, selected: false }, 'plain', null],
  ])('%j looks %s', (props, look, mark) => {
    const w = mount(OptionItem, { props: { index: 2, text: 'Lagos', ...props } });
    expect(w.classes()).toContain(look);
    expect(w.find('.mark').exists() ? w.find('.mark').attributes('aria-label') : null).toBe(mark);
    expect(w.attributes('data-test')).toBe('option-C');
  });

  it('reports its index when clicked, unless disabled', async () => {
    const w = mount(OptionItem, { props: { index: 4, text: 'e' } });
    expect(w.find('.letter').text()).toBe('E');
    await w.trigger('click');
    await w.setProps({ disabled: true });
    await w.trigger('click');
    expect(w.emitted('select')).toEqual([[4]]);
  });
});
