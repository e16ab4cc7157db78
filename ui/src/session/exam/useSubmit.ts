import { AlarmClock, Clock, XCircle } from 'lucide-vue-next';
import { onBeforeUnmount, ref } from 'vue';
import { isNavigationFailure, NavigationFailureType, useRouter } from 'vue-router';
import { submitSession } from '@/bridge/examClient';
import type { WarningThreshold } from '../countdown';
import type { ExamState } from './examState';
import { examToast } from './examToast';

const EXPIRY_SUBMIT_DELAY_MS = 1200;

/**
 * Submitting, one at a time, and moving on to the results; the countdown's
 * warnings and its expiry. A submit that was saved but whose results screen
 * did not open is not a failed submit: the screen says the exam is saved and
 * offers the results again.
 */
export interface SubmitHooks {
  /** Closes what a submit closes besides its own dialog (the explanation). */
  closeForSubmit(): void;
  /** Closes what the time-up notice closes besides the submit dialog (the report dialog). */
  closeForTimeUp(): void;
}

export function useSubmit(state: ExamState, hooks: SubmitHooks) {
  const router = useRouter();
  const submitting = ref(false);
  const submitOpen = ref(false);
  /** The submitted session whose results did not open, or null. */
  const savedSessionId = ref<string | null>(null);
  let expiryTimer: ReturnType<typeof setTimeout> | null = null;

  async function showResults(sessionId: string): Promise<void> {
    savedSessionId.value = null;
    try {
      const failure = await router.replace({ name: 'results', params: { sessionId } });
      // A newer navigation took over: the screen is moving on anyway.
      if (failure && !isNavigationFailure(failure, NavigationFailureType.cancelled)) throw failure;
    } catch (e) {
      console.error('[exam] could not open the results', e);
      savedSessionId.value = sessionId;
    }
  }

  async function submit(): Promise<void> {
    const s = state.session.value;
    if (submitting.value || !s) return;
    submitting.value = true;
    submitOpen.value = false;
    hooks.closeForSubmit();
    try {
      await submitSession();
    } catch (e) {
      console.error('[exam] submit failed', e);
      examToast("Couldn't save your exam. Your answers are kept — try again.", 'danger', XCircle);
      submitting.value = false;
      return;
    }
    await showResults(s.id);
  }

  function retryResults(): Promise<void> {
    return savedSessionId.value ? showResults(savedSessionId.value) : Promise.resolve();
  }

  function onWarning(threshold: WarningThreshold) {
    if (threshold === 300) examToast('5 minutes remaining!', 'warning', Clock);
    else examToast('1 minute remaining!', 'danger', AlarmClock);
  }

  function onExpire() {
    // A submit already on its way (a resumed session past its deadline) needs no second notice.
    if (submitting.value) return;
    submitOpen.value = false;
    hooks.closeForTimeUp();
    examToast("Time's up! Submitting your exam…", 'danger', AlarmClock);
    if (expiryTimer !== null) clearTimeout(expiryTimer);
    expiryTimer = setTimeout(() => {
      expiryTimer = null;
      void submit();
    }, EXPIRY_SUBMIT_DELAY_MS);
  }

  onBeforeUnmount(() => {
    if (expiryTimer !== null) clearTimeout(expiryTimer);
  });

  return { submitting, submitOpen, savedSessionId, submit, retryResults, onWarning, onExpire };
}
