import { computed, ref, shallowRef, watch, type ComputedRef, type Ref, type ShallowRef } from 'vue';
import { subjectInfo } from '@/bank/subjects';
import {
  sessionDeadline,
  useExamSnapshot,
  type ExamSnapshot,
  type SessionRecord,
} from '@/bridge/examClient';
import type { QuestionRecord } from '@/bridge/questionsClient';
import { positionOf, subjectsInOrder } from '../sessionLayout';

const NAVY = '#1e3a5f';

/** A move drawn before the core holds it: the position shown meanwhile, for one session. */
export interface ShownMove {
  sessionId: string;
  index: number;
}

/**
 * What the exam screen shows, derived from the exam store's snapshot and the
 * question list the entry brought. The screen keeps no session state of its
 * own: answers, flags and position are the store's. The one exception is a
 * move on its way to the core, drawn at once so a key press never waits for
 * the round trip; it gives way to the store's position as soon as the store
 * holds it (or refuses it).
 */
export interface ExamState {
  snapshot: ComputedRef<ExamSnapshot>;
  /** The session's questions, in their fixed order. */
  questions: ShallowRef<QuestionRecord[]>;
  /** The session this screen entered; another session in the store is not ours to show. */
  sessionId: Ref<string | null>;
  /** Labels of the session types, by type, once read. */
  typeLabels: Ref<Record<string, string>>;
  session: ComputedRef<SessionRecord | null>;
  practice: ComputedRef<boolean>;
  title: ComputedRef<string>;
  total: ComputedRef<number>;
  currentIndex: ComputedRef<number>;
  /** The move on its way to the core, or null when the store's position is shown. */
  shownMove: ShallowRef<ShownMove | null>;
  current: ComputedRef<QuestionRecord | null>;
  answers: ComputedRef<Record<string, number | null>>;
  isAnswered(id: string): boolean;
  currentAnswered: ComputedRef<boolean>;
  /** Answered questions of this session's list (an answer to a question no longer in it does not count). */
  answeredCount: ComputedRef<number>;
  flagged: ComputedRef<string[]>;
  currentFlagged: ComputedRef<boolean>;
  subjectName: ComputedRef<string>;
  subjectShort: ComputedRef<string>;
  subjectColor: ComputedRef<string>;
  multiSubject: ComputedRef<boolean>;
  position: ComputedRef<{ position: number; count: number }>;
  progress: ComputedRef<number>;
  deadline: ComputedRef<number | null>;
  isLast: ComputedRef<boolean>;
}

export function useExamState(routeType: string): ExamState {
  const snapshot = useExamSnapshot();
  const questions = shallowRef<QuestionRecord[]>([]);
  const sessionId = ref<string | null>(null);
  const typeLabels = ref<Record<string, string>>({});

  const session = computed(() => {
    const s = snapshot.value.session;
    return s && s.status === 'active' && s.id === sessionId.value ? s : null;
  });
  const kind = computed(() => session.value?.type ?? routeType);
  const total = computed(() => questions.value.length);
  const shownMove = shallowRef<ShownMove | null>(null);
  const currentIndex = computed(() => {
    const s = session.value;
    const move = shownMove.value;
    const index = move && s && move.sessionId === s.id ? move.index : (s?.currentIndex ?? 0);
    return Math.min(Math.max(index, 0), Math.max(total.value - 1, 0));
  });
  // The store caught up with the move: its position is the one shown from now on.
  watch(
    () => session.value?.currentIndex,
    (index) => {
      if (shownMove.value && shownMove.value.index === index) shownMove.value = null;
    },
  );
  const current = computed(() => questions.value[currentIndex.value] ?? null);
  const answers = computed(() => session.value?.answers ?? {});
  const isAnswered = (id: string) => answers.value[id] !== undefined && answers.value[id] !== null;
  const flagged = computed(() => snapshot.value.flagged);
  const subject = computed(() => (current.value ? subjectInfo(current.value.subject) : null));
  const subjectName = computed(() => subject.value?.label ?? '');

  return {
    snapshot,
    questions,
    sessionId,
    typeLabels,
    session,
    practice: computed(() => kind.value === 'practice'),
    title: computed(
      () =>
        session.value?.label ??
        typeLabels.value[kind.value] ??
        typeLabels.value.practice ??
        'Practice Session',
    ),
    total,
    currentIndex,
    shownMove,
    current,
    answers,
    isAnswered,
    currentAnswered: computed(() => !!current.value && isAnswered(current.value.id)),
    answeredCount: computed(() => questions.value.filter((q) => isAnswered(q.id)).length),
    flagged,
    currentFlagged: computed(() => !!current.value && flagged.value.includes(current.value.id)),
    subjectName,
    subjectShort: computed(() => subject.value?.short || subjectName.value),
    subjectColor: computed(() =>
      subject.value && subject.value.label !== subject.value.id ? subject.value.color : NAVY,
    ),
    multiSubject: computed(() => subjectsInOrder(questions.value).length > 1),
    position: computed(() => positionOf(questions.value, currentIndex.value)),
    progress: computed(() =>
      total.value === 0 ? 0 : ((currentIndex.value + 1) / total.value) * 100,
    ),
    deadline: computed(() => {
      if (!session.value) return null;
      return snapshot.value.deadline ?? sessionDeadline(session.value);
    }),
    isLast: computed(() => currentIndex.value >= total.value - 1),
  };
}
