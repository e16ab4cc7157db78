import { XCircle } from 'lucide-vue-next';
import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue';
import {
  onBeforeRouteLeave,
  onBeforeRouteUpdate,
  useRouter,
  type RouteLocationNormalized,
} from 'vue-router';
import { abandon, clearSession, persistNow } from '@/bridge/examClient';
import { confirmDiscard } from '../confirmDiscard';
import type { ExamState } from './examState';
import { examToast } from './examToast';

/**
 * Leaving mid-session: a navigation away is held back for the leave dialog;
 * "Leave" goes only once the session is saved, so no answer is lost;
 * "Discard" throws the session away only once confirmed a second time; the
 * session is also saved when the window is hidden and when the screen goes.
 */
export function useLeaveGuard(state: ExamState, submitting: Ref<boolean>) {
  const router = useRouter();
  const leaveOpen = ref(false);
  /** The full path of the navigation the dialog interrupted, or null for the back button. */
  const pendingTarget = ref<string | null>(null);
  let leaving = false;

  function askToLeave(target: string | null) {
    pendingTarget.value = target;
    leaveOpen.value = true;
  }

  function stay() {
    leaveOpen.value = false;
    pendingTarget.value = null;
  }

  function holdBack(to: RouteLocationNormalized, from: RouteLocationNormalized) {
    if (leaving || to.fullPath === from.fullPath) return true;
    if (!state.session.value || submitting.value) return true;
    // A sign-out moves to a signed-out screen: nothing to ask, the session is saved on unmount.
    if (!to.matched.some((r) => r.meta.requiresAuth)) return true;
    askToLeave(to.fullPath);
    return false;
  }
  onBeforeRouteLeave(holdBack);
  onBeforeRouteUpdate(holdBack);

  /** Closes the dialog and answers where to go next. */
  function takeTarget(): string | null {
    const target = pendingTarget.value;
    stay();
    return target;
  }

  async function go(target: string | null) {
    leaving = true;
    if (target) await router.push(target);
    else await router.replace({ name: 'dashboard' });
  }

  async function leave() {
    const target = takeTarget();
    try {
      await persistNow();
    } catch (e) {
      console.error('[exam] could not save', e);
      examToast(
        "Couldn't save your answers, so the exam stays open. Try again.",
        'danger',
        XCircle,
      );
      return;
    }
    await clearSession().catch(() => undefined);
    await go(target);
  }

  /** Asks once more, naming the answers lost; "Cancel" comes back to the leave choice. */
  async function discard() {
    const target = takeTarget();
    if (!(await confirmDiscard(state.answeredCount.value, state.total.value))) {
      askToLeave(target);
      return;
    }
    try {
      await abandon();
    } catch (e) {
      console.error('[exam] could not discard', e);
    }
    await go(target);
  }

  function saveNow() {
    if (state.session.value) void persistNow().catch((e) => console.error('[exam] save failed', e));
  }

  function onVisibility() {
    if (document.visibilityState === 'hidden') saveNow();
  }

  onMounted(() => document.addEventListener('visibilitychange', onVisibility));
  onBeforeUnmount(() => {
    if (!submitting.value) saveNow();
    document.removeEventListener('visibilitychange', onVisibility);
  });

  return { leaveOpen, askToLeave, stay, leave, discard };
}
