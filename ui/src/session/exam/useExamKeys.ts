import { onBeforeUnmount, onMounted, type ComputedRef, type Ref } from 'vue';
import { shortcutFor } from '../shortcuts';
import type { ExamState } from './examState';

export interface KeyActions {
  select(index: number): void;
  goNext(): void;
  goPrev(): void;
  toggleMark(): void;
  openSubmit(): void;
}

/** The screen's keyboard shortcuts, taken from the window while the screen is up. */
export function useExamKeys(
  state: ExamState,
  flags: {
    submitting: Ref<boolean>;
    overlayOpen: ComputedRef<boolean>;
    explanationOpen: Ref<boolean>;
  },
  actions: KeyActions,
) {
  function onKeydown(event: KeyboardEvent) {
    // A control that took the key for itself (the subject tabs' arrows, a dialog's Escape).
    if (event.defaultPrevented) return;
    const action = shortcutFor(event, {
      active: !!state.session.value,
      submitting: flags.submitting.value,
      overlayOpen: flags.overlayOpen.value,
      explanationOpen: flags.explanationOpen.value,
      practice: state.practice.value,
      currentAnswered: state.currentAnswered.value,
      optionCount: state.current.value?.options.length ?? 0,
    });
    if (!action) return;
    event.preventDefault();
    switch (action.kind) {
      case 'answer':
        return actions.select(action.index);
      case 'closeExplanation':
        flags.explanationOpen.value = false;
        return;
      case 'toggleExplanation':
        flags.explanationOpen.value = !flags.explanationOpen.value;
        return;
      case 'next':
        return actions.goNext();
      case 'prev':
        return actions.goPrev();
      case 'toggleFlag':
        return actions.toggleMark();
      case 'openSubmit':
        return actions.openSubmit();
    }
  }

  onMounted(() => window.addEventListener('keydown', onKeydown));
  onBeforeUnmount(() => window.removeEventListener('keydown', onKeydown));
}
