import { Clock } from 'lucide-vue-next';
import { onMounted, ref } from 'vue';
import { useRoute, useRouter } from 'vue-router';
import { loadSessionTypes, refreshExam, sessionDeadline } from '@/bridge/examClient';
import { entryError, resumeExam, startExam, type Entered } from '../examEntry';
import { loadTopicLabels } from '../topicLabel';
import type { ExamState } from './examState';
import { examToast } from './examToast';

export interface ExamError {
  code: string;
  message: string;
}

/**
 * Entering the screen: resume the unfinished session (submitting it at once
 * when its time ran out meanwhile) or have the core start one of the route's
 * type; any failure becomes the error screen.
 */
export function useExamEntry(state: ExamState, routeType: string, submit: () => Promise<void>) {
  const route = useRoute();
  const router = useRouter();
  const error = ref<ExamError | null>(null);
  /**
   * A resumed session whose time ran out while the student was away: it is
   * submitted without being shown, so its countdown never mounts and never
   * announces a time-up of its own before the notice that explains it.
   */
  const expiredOnEntry = ref(false);

  async function adopt(entered: Entered) {
    state.questions.value = entered.questions;
    state.sessionId.value = entered.session.id;
    await refreshExam();
  }

  async function enter() {
    const resume = route.query.resume;
    const resumeValue = Array.isArray(resume) ? resume[0] : resume;
    try {
      if (typeof resumeValue === 'string' && resumeValue !== '') {
        const entered = await resumeExam();
        const due = sessionDeadline(entered.session);
        if (due !== null && due <= Date.now()) {
          expiredOnEntry.value = true;
          examToast('Time ran out while you were away. Submitting…', 'warning', Clock);
          await adopt(entered);
          await submit();
          // A failed submit said so in its toast: the session is shown again at
          // zero, and its countdown offers the submit once more.
          expiredOnEntry.value = false;
          return;
        }
        await adopt(entered);
        return;
      }
      await adopt(await startExam(routeType, route.query));
    } catch (e) {
      const code = (e as { code?: unknown } | null)?.code;
      if (typeof code !== 'string' || code === '') console.error('[exam] could not start', e);
      error.value = entryError(e);
    }
  }

  function goBackFromError() {
    if (router.options.history.state.back != null) router.back();
    else void router.replace({ name: 'practice' });
  }

  onMounted(() => {
    void loadTopicLabels();
    loadSessionTypes()
      .then((types) => {
        state.typeLabels.value = Object.fromEntries(
          Object.entries(types).map(([id, row]) => [id, row.label]),
        );
      })
      .catch(() => undefined);
    void enter();
  });

  return { error, expiredOnEntry, goBackFromError };
}
