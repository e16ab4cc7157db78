import type { WordQuestion } from '@/bridge/wordsClient';
import { roundedPercent } from '@/shell/percent';

// The quiz's own state, kept only on the screen: the queue of questions still
// to answer, the first try of each question and each word's outcome. A wrong
// answer puts the question back once at the end with its options reshuffled,
// so it is practised again but only its first answer counts.

export interface QueuedQuestion extends WordQuestion {
  repeat: boolean;
}

export interface DrillQueue {
  queue: QueuedQuestion[];
  answered: number;
  picked: number | null;
  right: boolean;
  firstTries: Record<string, boolean>;
  outcomes: Record<string, boolean>;
  requeued: Set<string>;
}

export function startQueue(questions: WordQuestion[]): DrillQueue {
  return {
    queue: questions.map((q) => ({ ...q, options: [...q.options], repeat: false })),
    answered: 0,
    picked: null,
    right: false,
    firstTries: {},
    outcomes: {},
    requeued: new Set(),
  };
}

/** Picks option `index` of the shown question; ignored once something is picked. */
export function pick(state: DrillQueue, index: number): boolean {
  const q = state.queue[0];
  if (!q || state.picked !== null || index < 0 || index >= q.options.length) return false;
  state.picked = index;
  state.right = index === q.answer;
  if (!(q.key in state.firstTries)) state.firstTries[q.key] = state.right;
  if (!state.right) state.outcomes[q.wordId] = false;
  else if (!(q.wordId in state.outcomes)) state.outcomes[q.wordId] = true;
  return true;
}

/** "See results" when the shown question is the last one in the queue. */
export function isLast(state: DrillQueue): boolean {
  return state.queue.length === 1;
}

/** The options in a new order with the answer moved along (`random` in [0, 1)). */
export function reshuffled(q: QueuedQuestion, random: () => number): QueuedQuestion {
  const order = q.options.map((_, i) => i);
  for (let i = order.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [order[i], order[j]] = [order[j]!, order[i]!];
  }
  return {
    ...q,
    options: order.map((i) => q.options[i]!),
    answer: order.indexOf(q.answer),
    repeat: true,
  };
}

/** Goes on after a pick; answers true when the queue is empty (the drill is finished). */
export function advance(state: DrillQueue, random: () => number = Math.random): boolean {
  const q = state.queue[0];
  if (!q || state.picked === null) return false;
  if (!state.right && !state.requeued.has(q.key)) {
    state.requeued.add(q.key);
    state.queue.push(reshuffled(q, random));
  }
  state.queue.shift();
  state.answered += 1;
  state.picked = null;
  state.right = false;
  return state.queue.length === 0;
}

/** The score of a finished quiz: questions right at the first try, repeats not counted. */
export function score(
  questions: WordQuestion[],
  state: DrillQueue,
  wordIds: string[],
): { correct: number; total: number; results: Record<string, boolean> } {
  const correct = questions.filter((q) => state.firstTries[q.key] === true).length;
  const results: Record<string, boolean> = {};
  for (const id of wordIds) results[id] = state.outcomes[id] !== false;
  return { correct, total: questions.length, results };
}

/** The progress bar's percent: answered of answered plus those still queued. */
export function progressPercent(state: DrillQueue): number {
  const all = state.answered + state.queue.length;
  return roundedPercent(state.answered, all);
}
