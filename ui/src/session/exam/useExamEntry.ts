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
        await adopt(await resumeExam());
        const s = state.session.value;
        const due = s ? sessionDeadline(s) : null;
        if (due !== null && due <= Date.now()) {
          examToast('Time ran out while you were away. Submitting…', 'warning', Clock);
          await submit();
        }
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

  return { error, goBackFromError };
}
