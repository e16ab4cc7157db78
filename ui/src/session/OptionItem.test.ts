import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import OptionItem from './OptionItem.vue';

describe('OptionItem', () => {
  it.each([
    [{ showResult: true, isCorrect: true, selected: true }, 'correct', 'Correct', true],
    [{ showResult: true, isCorrect: true, selected: false }, 'correct', 'Correct', false],
    [{ showResult: true, isCorrect: false, selected: true }, 'wrong', 'Incorrect', true],
    [{ showResult: true, isCorrect: false, selected: false }, 'dimmed', 'Incorrect', false],
    [{ showResult: false, isCorrect: true, selected: true }, 'selected', null, false],
    [{ showResult: false, isCorrect: true, selected: false }, 'plain', null, false],
  ])('%j looks %s', (props, look, mark, yours) => {
    const w = mount(OptionItem, { props: { index: 2, text: 'Lagos', ...props } });
    expect(w.classes()).toContain(look);
    expect(w.find('.mark').exists() ? w.find('.mark').attributes('aria-label') : null).toBe(mark);
    expect(w.attributes('data-test')).toBe('option-C');
    // Once the result shows, the chosen row says so, right or wrong.
    expect(w.find('[data-test="your-answer"]').exists()).toBe(yours);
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
