import { computed, ref, watch, type ComputedRef, type Ref } from 'vue';
import {
  countQuestions,
  subjectTopics,
  type CountFilter,
  type TopicEntry,
} from '@/bridge/questionsClient';

export interface SubjectPicker {
  subject: Ref<string | null>;
  topic: Ref<string | null>;
  topics: Ref<TopicEntry[]>;
  matchCount: Ref<number>;
  canStart: ComputedRef<boolean>;
  chooseSubject(id: string): void;
  chooseTopic(id: string): void;
  clear(): void;
}

/**
 * The subject and topic choice of the practice picker, with the chosen
 * subject's topics and the number of matching questions. Replies that arrive
 * after the choice moved on are dropped, so a slow answer for an earlier
 * subject never shows under a later one.
 */
export function useSubjectPicker(totalQuestions: () => number): SubjectPicker {
  const subject = ref<string | null>(null);
  const topic = ref<string | null>(null);
  const topics = ref<TopicEntry[]>([]);
  const matchCount = ref(0);
  let countAsked = 0;

  async function recount(): Promise<void> {
    const ask = ++countAsked;
    const s = subject.value;
    if (!s) {
      matchCount.value = 0;
      return;
    }
    const filter: CountFilter = { subject: s };
    if (topic.value) filter.topic = topic.value;
    try {
      const n = await countQuestions(filter);
      if (ask === countAsked) matchCount.value = n;
    } catch (e) {
      console.error('[practice] count failed', e);
      if (ask === countAsked) matchCount.value = 0;
    }
  }

  async function reloadTopics(): Promise<void> {
    const s = subject.value;
    if (!s) {
      topics.value = [];
      matchCount.value = 0;
      return;
    }
    try {
      const list = await subjectTopics(s);
      if (subject.value !== s) return;
      topics.value = list;
    } catch (e) {
      console.error('[practice] topics failed', e);
      if (subject.value !== s) return;
      topics.value = [];
    }
    await recount();
  }

  watch([subject, topic], ([s], [before]) => {
    if (s === before) {
      void recount();
      return;
    }
    // Nothing of the previous subject may show or be started under the new one.
    topics.value = [];
    matchCount.value = 0;
    countAsked++;
    void reloadTopics();
  });
  // A download that finishes while the picker is open changes what is on offer.
  watch(totalQuestions, () => void reloadTopics());

  return {
    subject,
    topic,
    topics,
    matchCount,
    canStart: computed(() => subject.value !== null && matchCount.value > 0),
    chooseSubject(id) {
      subject.value = subject.value === id ? null : id;
      topic.value = null;
    },
    chooseTopic(id) {
      topic.value = topic.value === id ? null : id;
    },
    clear() {
      subject.value = null;
      topic.value = null;
    },
  };
}
