import { shallowRef } from 'vue';
import { fetchTopicLabels, type TopicLabelTable } from '@/bridge/questionsClient';

// The labels table lives in the core (one copy for every screen and store);
// it is read once and kept. Until it arrives, keys are shown formatted.

const table = shallowRef<TopicLabelTable>({});
let loading: Promise<void> | null = null;

/** Reads the table once; a failure leaves the formatted keys and is tried again next time. */
export function loadTopicLabels(): Promise<void> {
  loading ??= fetchTopicLabels().then(
    (value) => {
      if (value) table.value = value;
    },
    () => {
      loading = null;
    },
  );
  return loading;
}

/** "linear-equations" → "Linear Equations": only first letters change. */
export function formatTopicKey(topic: string): string {
  return topic.replace(/[-_]/g, ' ').replace(/(^|\s)(\S)/g, (_m, gap, c) => gap + c.toUpperCase());
}

/**
 * The display label of a topic key, looked up only under its own subject. Any
 * screen may be the first to show a topic (a battle opened from a link), so
 * the first lookup starts reading the table; the label follows when it lands.
 */
export function topicLabel(subject: string, topic: string | null | undefined): string {
  if (!topic) return '';
  if (!loading) void loadTopicLabels();
  return table.value[subject]?.[topic] ?? formatTopicKey(topic);
}

export function resetTopicLabels(): void {
  table.value = {};
  loading = null;
}
