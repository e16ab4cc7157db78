import { computed, nextTick, onMounted, reactive, ref, shallowRef, watch } from 'vue';
import { useRouter } from 'vue-router';
import { loadLibrary, type LibraryContents } from '@/bridge/libraryClient';
import { useQuestions } from '@/bridge/questionsClient';
import { ENGLISH } from '@/bank/subjects';
import { markArrived, markDrawn } from './drawnMark';
import { NOVEL_TOPIC, practiceRoute } from './libraryText';

export type LibraryTab = 'novel' | 'notes';

/** The page's measure from the library's arrival to its first drawn frame. */
export const OPEN_MEASURE = 'library-open';

const NOTHING_YET: LibraryContents = {
  status: 'loading',
  novel: null,
  subjects: [],
  notes: {},
  practiceTopics: {},
};

/**
 * The library for one visit: read from the student's database when the screen
 * opens (nothing is kept between visits), and read again whenever the bank
 * changes while there was nothing to show, so a library that a download
 * installs meanwhile appears by itself.
 */
export function useLibrary() {
  const router = useRouter();
  const questions = useQuestions();
  const contents = shallowRef<LibraryContents>(NOTHING_YET);
  const failed = ref(false);
  const tab = ref<LibraryTab>('notes');
  const subject = ref(ENGLISH);
  // At most one of each kind open at a time.
  const open = reactive({
    note: null as string | null,
    theme: null as number | null,
    character: null as number | null,
    chapter: null as number | null,
  });
  let latest = 0;

  async function reload(): Promise<void> {
    const mine = ++latest;
    let next: LibraryContents;
    try {
      next = await loadLibrary();
    } catch (e) {
      if (mine !== latest) return;
      console.error('[library] could not load', e);
      failed.value = true;
      return;
    }
    // A slower, older read must not replace a newer one.
    if (mine !== latest) return;
    markArrived(OPEN_MEASURE);
    failed.value = false;
    contents.value = next;
    tab.value = next.novel ? 'novel' : 'notes';
    await nextTick();
    markDrawn(OPEN_MEASURE);
  }

  onMounted(reload);
  watch(
    () => questions.value.totalQuestions,
    () => {
      if (contents.value.status !== 'ready') void reload();
    },
  );

  function toggle<K extends keyof typeof open>(kind: K, key: NonNullable<(typeof open)[K]>) {
    open[kind] = (open[kind] === key ? null : key) as (typeof open)[K];
  }

  function selectSubject(id: string): void {
    subject.value = id;
    open.note = null;
  }

  /** Whether the device holds questions on `topic` of `subjectId`. */
  function canPractise(subjectId: string, topic: string | null): topic is string {
    return !!topic && (contents.value.practiceTopics[subjectId] ?? []).includes(topic);
  }

  function practise(subjectId: string, topic: string): void {
    void router.push(practiceRoute(subjectId, topic));
  }

  return {
    contents,
    failed,
    tab,
    subject,
    open,
    reload,
    toggle,
    selectSubject,
    canPractise,
    practise,
    notes: computed(() => contents.value.notes[subject.value] ?? []),
    canPractiseNovel: computed(() => canPractise(ENGLISH, NOVEL_TOPIC)),
  };
}
