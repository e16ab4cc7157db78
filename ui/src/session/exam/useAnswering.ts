import { XCircle } from 'lucide-vue-next';
import { nextTick, onBeforeUnmount, ref, watch, type Ref } from 'vue';
import { answer, toggleFlag } from '@/bridge/examClient';
import type { ExamState } from './examState';
import { examToast } from './examToast';
import { useMoves } from './useMoves';

const EXPLAIN_DELAY_MS = 400;

/**
 * Answering, moving and marking. In practice the first answer is final: a
 * question takes no second answer once one is on its way, and takes one
 * again if the core could not keep the first.
 */
export function useAnswering(
  state: ExamState,
  submitting: Ref<boolean>,
  hooks: { afterPracticeAnswer?: () => void } = {},
) {
  const explanationOpen = ref(false);
  /** Practice answers sent (and not refused): the first one is final. */
  const sent = new Set<string>();
  let explainTimer: ReturnType<typeof setTimeout> | null = null;

  const idle = () => !!state.session.value && !submitting.value;
  const moves = useMoves(state);

  function openExplanationSoon(questionId: string) {
    if (explainTimer !== null) clearTimeout(explainTimer);
    explainTimer = setTimeout(() => {
      explainTimer = null;
      if (state.current.value?.id === questionId && state.session.value) {
        explanationOpen.value = true;
      }
    }, EXPLAIN_DELAY_MS);
  }

  function select(index: number) {
    const q = state.current.value;
    if (!q || !idle()) return;
    const practice = state.practice.value;
    if (practice) {
      if (state.isAnswered(q.id) || sent.has(q.id)) return;
      sent.add(q.id);
    }
    answer(q.id, index).then(
      () => {
        if (!practice) return;
        openExplanationSoon(q.id);
        hooks.afterPracticeAnswer?.();
      },
      (e) => {
        sent.delete(q.id);
        console.error('[exam] could not answer', e);
        examToast("Couldn't save that answer. Try again.", 'danger', XCircle);
      },
    );
  }

  function move(step: () => void) {
    if (!idle()) return;
    explanationOpen.value = false;
    step();
  }

  function toggleMark() {
    const q = state.current.value;
    if (!q || !idle()) return;
    void toggleFlag(q.id).catch((e) => console.error('[exam] could not mark', e));
  }

  watch(state.currentIndex, async () => {
    await nextTick();
    window.scrollTo(0, 0);
  });

  onBeforeUnmount(() => {
    if (explainTimer !== null) clearTimeout(explainTimer);
  });

  return {
    explanationOpen,
    select,
    goNext: () => move(moves.next),
    goPrev: () => move(moves.prev),
    goToIndex: (index: number) => move(() => moves.moveTo(index)),
    toggleMark,
  };
}
