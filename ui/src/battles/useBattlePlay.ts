import { computed, onBeforeUnmount, ref, shallowRef } from 'vue';
import {
  savedPlay,
  savePlay,
  startBattle,
  submitBattle,
  type BattleAnswers,
} from '@/bridge/battlesClient';
import type { QuestionRecord } from '@/bridge/questionsClient';

export const AUTO_RETRY_MS = 3000;

/**
 * One play of a battle: its questions and deadline from the server, the
 * answers in memory and in the saved play, and one submission at a time. An
 * automatic submission at 0:00 is tried again every 3 seconds until the
 * server takes it; the answers stay saved on this machine meanwhile.
 */
export function useBattlePlay(code: string, readNow: () => number, onAccepted: () => void) {
  const questions = shallowRef<QuestionRecord[]>([]);
  const deadline = ref(0);
  const answers = ref<BattleAnswers>({});
  const index = ref(0);
  const starting = ref(true);
  const startError = ref<string | null>(null);
  const submitting = ref(false);
  const submitted = ref(false);
  let retry: ReturnType<typeof setTimeout> | null = null;

  const answered = computed(() => Object.keys(answers.value).length);
  const current = computed(() => questions.value[index.value] ?? null);

  async function start() {
    try {
      const set = await startBattle(code);
      const saved = await savedPlay(code);
      questions.value = set.questions;
      deadline.value = set.deadline;
      if (saved) {
        answers.value = saved.answers;
        index.value = Math.min(saved.idx, Math.max(0, set.questions.length - 1));
      }
    } catch (e) {
      startError.value =
        e instanceof Error && e.message ? e.message : 'Could not start the battle.';
    } finally {
      starting.value = false;
    }
  }

  const persist = () => savePlay(code, { answers: answers.value, idx: index.value });

  function choose(option: number) {
    const q = current.value;
    if (!q || submitted.value) return;
    answers.value = { ...answers.value, [q.id]: option };
    void persist();
  }

  function goTo(i: number) {
    if (i < 0 || i >= questions.value.length) return;
    index.value = i;
    void persist();
  }

  /** Sends the answers once; answers whether it went through. */
  async function submit(automatic: boolean): Promise<{ ok: boolean; error?: unknown }> {
    if (submitted.value || submitting.value) return { ok: false };
    submitting.value = true;
    try {
      await submitBattle(code, answers.value);
      submitted.value = true;
      onAccepted();
      return { ok: true };
    } catch (error) {
      if (automatic) retry = setTimeout(() => void submit(true), AUTO_RETRY_MS);
      return { ok: false, error };
    } finally {
      submitting.value = false;
    }
  }

  const remaining = () => Math.max(0, deadline.value - readNow());

  onBeforeUnmount(() => {
    if (retry) clearTimeout(retry);
  });
  void start();
  return {
    questions,
    deadline,
    answers,
    index,
    answered,
    current,
    starting,
    startError,
    submitting,
    submitted,
    choose,
    goTo,
    submit,
    remaining,
  };
}
