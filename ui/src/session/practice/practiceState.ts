import { computed, type ComputedRef } from 'vue';
import { isOnline } from '@/bridge/networkClient';
import { useProgress, type WeakTopic } from '@/bridge/progressClient';
import { useQuestions } from '@/bridge/questionsClient';
import { useUser } from '@/bridge/userClient';

/** The screen's tabs; "subject" shows first. */
export type PracticeTab = 'subject' | 'mock' | 'weak';

/** What the practice screen reads of the core's stores, typed. */
export interface PracticeState {
  subjects: ComputedRef<string[]>;
  questionCounts: ComputedRef<Record<string, unknown>>;
  totalQuestions: ComputedRef<number>;
  hasQuestions: ComputedRef<boolean>;
  isWarming: ComputedRef<boolean>;
  offline: ComputedRef<boolean>;
  weakTopics: ComputedRef<WeakTopic[]>;
}

export function usePracticeState(): PracticeState {
  const user = useUser();
  const questions = useQuestions();
  const progress = useProgress();
  return {
    subjects: computed(() => user.value.subjects),
    questionCounts: computed(() => questions.value.questionCounts),
    totalQuestions: computed(() => questions.value.totalQuestions),
    hasQuestions: computed(() => questions.value.hasQuestions),
    isWarming: computed(() => questions.value.isWarming),
    offline: computed(() => !isOnline()),
    weakTopics: computed(() => progress.value.weakTopics),
  };
}
