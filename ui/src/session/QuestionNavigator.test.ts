import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import QuestionNavigator from './QuestionNavigator.vue';
import { questions } from '@/testing/examCore';

const MOCK = [
  ...questions(60, 'english'),
  ...questions(40, 'physics'),
  ...questions(40, 'chemistry'),
  ...questions(40, 'biology'),
];

function navigator(props: Partial<InstanceType<typeof QuestionNavigator>['$props']> = {}) {
  return mount(QuestionNavigator, {
    props: {
      questions: MOCK,
      answers: {},
      flagged: [],
      currentIndex: 0,
      startOpen: false,
      ...props,
    },
  });
}

const bubbles = (w: ReturnType<typeof navigator>) => w.findAll('[data-test="navigator-bubble"]');

describe('QuestionNavigator', () => {
  it('numbers each subject tab from 1, and the tab follows the current question', async () => {
    const w = navigator();
    expect(bubbles(w)).toHaveLength(0); // collapsed
    await w.find('[data-test="navigator-toggle"]').trigger('click');
    expect(bubbles(w).map((b) => b.text())).toEqual(
      Array.from({ length: 60 }, (_, i) => String(i + 1)),
    );
    await w.setProps({ currentIndex: 61 });
    expect(w.find('[data-test="navigator-tab-physics"]').attributes('aria-selected')).toBe('true');
    expect(bubbles(w)).toHaveLength(40);
    expect(bubbles(w)[0]!.attributes('title')).toBe('Question 1');
    expect(bubbles(w)[1]!.classes()).toContain('current');

    // A tab chosen by hand shows its questions without moving; a bubble moves.
    await w.find('[data-test="navigator-tab-biology"]').trigger('click');
    expect(w.emitted('goTo')).toBeUndefined();
    await bubbles(w)[4]!.trigger('click');
    expect(w.emitted('goTo')).toEqual([[144]]);
  });

  it('brings the tab of the current question back when the question changes within its subject', async () => {
    const w = navigator({ startOpen: true, currentIndex: 0 });
    await w.find('[data-test="navigator-tab-biology"]').trigger('click');
    expect(w.find('[data-test="navigator-tab-biology"]').attributes('aria-selected')).toBe('true');
    await w.setProps({ currentIndex: 1 });
    expect(w.find('[data-test="navigator-tab-english"]').attributes('aria-selected')).toBe('true');
    expect(bubbles(w)[1]!.classes()).toContain('current');
  });

  it('shows the state of each bubble, current before marked before answered', async () => {
    const qs = questions(4);
    const w = navigator({
      questions: qs,
      answers: { [qs[0]!.id]: 1, [qs[1]!.id]: 2 },
      flagged: [qs[1]!.id, qs[0]!.id],
      currentIndex: 0,
      startOpen: true,
    });
    expect(bubbles(w).map((b) => b.classes().at(-1))).toEqual([
      'current',
      'flagged',
      'pending',
      'pending',
    ]);
    expect(w.find('[data-test="navigator-tab-mathematics"]').exists()).toBe(false);
    expect(w.find('.counts').text()).toBe('2/4 answered · 2 marked');
    expect(w.findAll('.summary div').map((d) => d.text())).toEqual([
      '2Answered',
      '2Marked',
      '2Remaining',
    ]);
  });
});
