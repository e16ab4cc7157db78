import { mount } from '@vue/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { questions } from '@/testing/examCore';
import QuestionReview from './QuestionReview.vue';

// A mock's review is long: it comes a slice per frame, and ends with every
// question in session order whatever the filter.
describe('a long review', () => {
  const rows = (w: ReturnType<typeof mount>) => w.findAll('[data-test="review-row"]');

  it('starts with the first slice and ends with every question in order', async () => {
    const qs = questions(180);
    const w = mount(QuestionReview, { props: { questions: qs, answers: {} } });
    const first = rows(w).length;
    expect(first).toBeGreaterThan(0);
    expect(first).toBeLessThan(180);
    await vi.waitFor(() => expect(rows(w)).toHaveLength(180));
    expect(rows(w).map((r) => r.find('.number').text())).toEqual(qs.map((_, i) => String(i + 1)));
    w.unmount();
  });

  it('lists every mistake once the mistakes alone are asked for', async () => {
    const qs = questions(120);
    // Every third question answered right, the rest wrong or skipped.
    const answers = Object.fromEntries(
      qs.map((q, i) => [
        q.id,
        i % 3 === 0 ? q.correctIndex : i % 3 === 1 ? (q.correctIndex + 1) % 4 : null,
      ]),
    );
    const w = mount(QuestionReview, { props: { questions: qs, answers } });
    await w.find('[data-test="review-mistakes-only"]').trigger('click');
    await vi.waitFor(() => expect(rows(w)).toHaveLength(80));
    expect(rows(w).every((r) => r.attributes('data-status') !== 'correct')).toBe(true);
    w.unmount();
  });

  it('stops drawing once the review is gone', async () => {
    const cancel = vi.spyOn(window, 'cancelAnimationFrame');
    const w = mount(QuestionReview, { props: { questions: questions(180), answers: {} } });
    w.unmount();
    expect(cancel).toHaveBeenCalled();
    cancel.mockRestore();
  });
});
