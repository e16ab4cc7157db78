import { computed, type ComputedRef } from 'vue';
import { storeMirror } from '@/bridge/mirror';
import { readWeakTopics, type WeakTopic } from './weakDrill';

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

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function usePracticeState(): PracticeState {
  const user = storeMirror('user');
  const questions = storeMirror('questions');
  const network = storeMirror('network');
  const progress = storeMirror('progress');
  return {
    subjects: computed(() => {
      const list = user.value.subjects;
      return Array.isArray(list) ? list.filter((s): s is string => typeof s === 'string') : [];
    }),
    questionCounts: computed(() => {
      const counts = questions.value.questionCounts;
      return isRecord(counts) ? counts : {};
    }),
    totalQuestions: computed(() => {
      const n = questions.value.totalQuestions;
      return typeof n === 'number' ? n : 0;
    }),
    hasQuestions: computed(() => questions.value.hasQuestions === true),
    isWarming: computed(() => questions.value.isWarming === true),
    // Unknown counts as online, as everywhere else: only a known offline state warns.
    offline: computed(() => network.value.isOnline === false),
    weakTopics: computed(() => readWeakTopics(progress.value.weakTopics)),
  };
}
