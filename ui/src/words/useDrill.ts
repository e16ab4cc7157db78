import { computed, ref } from 'vue';
import {
  buildDrill,
  buildReview,
  dueWords,
  finishDrill,
  isDone,
  knownSample,
  loadWords,
  markLearned,
  practiceSet,
  refreshWords,
  useWords,
  wordsFor,
  type FinishAnswer,
  type WordQuestion,
  type WordRecord,
} from '@/bridge/wordsClient';
import { advance, pick, score, startQueue, type DrillQueue } from './drillQueue';
import { PRAISE } from './drillTexts';
import { isDrillDate } from './wordDates';

// The drill screen's flow: loading, then the cards (learn), the ready page,
// the quiz and the result. The quiz lives only here: leaving loses the answers
// (the cards stay learned); finishing writes everything through the store.

export type Phase = 'loading' | 'empty' | 'learn' | 'ready' | 'quiz' | 'done';

export function useDrill(param: unknown) {
  const store = useWords();
  const review = param === 'review';
  const phase = ref<Phase>('loading');
  const drillDate = ref('');
  const words = ref<WordRecord[]>([]);
  const reviewWords = ref<WordRecord[]>([]);
  const questions = ref<WordQuestion[]>([]);
  const alreadyDone = ref(false);
  const cardsSeen = ref(false);
  const cardIndex = ref(0);
  const cardStep = ref(1);
  const quiz = ref<DrillQueue>(startQueue([]));
  const praise = ref('');
  const finished = ref<FinishAnswer | null>(null);
  const saving = ref(false);

  const logged = (what: string) => (e: unknown) => console.error(`[words] ${what}`, e);

  async function prepare(dayWords: WordRecord[]): Promise<void> {
    const date = drillDate.value;
    const today = store.value.today;
    words.value = dayWords;
    alreadyDone.value = await isDone(date);
    // Earlier words come back inside today's drill only, and only before it is done.
    reviewWords.value = date === today && !alreadyDone.value ? await dueWords(5, date) : [];
    const known = await knownSample();
    questions.value = await buildDrill(dayWords, reviewWords.value, known, `drill:${date}`);
    if (store.value.localStatus[date] === 'learned') {
      cardsSeen.value = true;
      phase.value = 'ready';
    } else {
      cardsSeen.value = alreadyDone.value;
      phase.value = 'learn';
    }
  }

  async function enter(): Promise<void> {
    await loadWords(false).catch(logged('could not load'));
    if (review) {
      const set = await practiceSet(10);
      if (set.length === 0) {
        phase.value = 'empty';
        return;
      }
      words.value = set;
      questions.value = await buildReview(set, await knownSample(), `review:${Date.now()}`);
      phase.value = 'ready';
      return;
    }
    drillDate.value = isDrillDate(param) ? param : store.value.today;
    const dayWords = await wordsFor(drillDate.value);
    if (dayWords.length) {
      await prepare(dayWords);
      return;
    }
    phase.value = 'empty';
    // The words may simply not be on this device yet: fetch them and carry on when they come.
    refreshWords()
      .then(async () => {
        if (phase.value !== 'empty') return;
        const arrived = await wordsFor(drillDate.value);
        if (arrived.length) await prepare(arrived);
      })
      .catch(logged('could not refresh'));
  }

  function step(by: 1 | -1): void {
    const next = cardIndex.value + by;
    if (next < 0 || next >= words.value.length) return;
    cardStep.value = by;
    cardIndex.value = next;
  }

  function gotThem(): void {
    phase.value = 'ready';
    if (!review && !alreadyDone.value) {
      markLearned(drillDate.value)
        .then(() => loadWords(false))
        .catch(logged('could not mark the cards read'));
    }
  }

  function backToCards(): void {
    cardsSeen.value = true;
    cardIndex.value = 0;
    phase.value = 'learn';
  }

  function startQuiz(): void {
    if (questions.value.length === 0) return;
    quiz.value = startQueue(questions.value);
    phase.value = 'quiz';
  }

  function choose(index: number): void {
    if (!pick(quiz.value, index)) return;
    praise.value = PRAISE[Math.floor(Math.random() * PRAISE.length)]!;
    if (!quiz.value.right && typeof navigator !== 'undefined' && 'vibrate' in navigator) {
      try {
        navigator.vibrate(40);
      } catch {
        // no vibration on this device
      }
    }
  }

  const allWordIds = computed(() => [...words.value, ...reviewWords.value].map((w) => w.id));

  async function goOn(): Promise<void> {
    if (!advance(quiz.value)) return;
    const { correct, total, results } = score(questions.value, quiz.value, allWordIds.value);
    phase.value = 'done';
    saving.value = true;
    try {
      finished.value = await finishDrill(review ? null : drillDate.value, results, correct, total);
    } catch (e) {
      console.error('[words] could not save the drill', e);
    } finally {
      saving.value = false;
    }
  }

  const missed = computed(
    () => allWordIds.value.filter((id) => quiz.value.outcomes[id] === false).length,
  );
  const firstTryCorrect = computed(
    () => questions.value.filter((q) => quiz.value.firstTries[q.key] === true).length,
  );

  return {
    store,
    review,
    phase,
    drillDate,
    words,
    reviewWords,
    questions,
    alreadyDone,
    cardsSeen,
    cardIndex,
    cardStep,
    quiz,
    praise,
    finished,
    saving,
    missed,
    firstTryCorrect,
    enter,
    step,
    gotThem,
    backToCards,
    startQuiz,
    choose,
    goOn,
  };
}

export type DrillState = ReturnType<typeof useDrill>;
