import type { ComputedRef } from 'vue';
import { core } from './core';
import { bool, isRecord, list, num, numOrNull, record, str, strList, strOrNull } from './decode';
import { refreshMirror, storeView } from './mirror';

// The core's word store: the day's word feed, the student's spaced-repetition
// schedule and the quiz builder. The snapshot carries the day's state and the
// counters; word lists and quizzes come from operations.

/** A word as the server publishes it, with the schedule fields a list adds. */
export interface WordRecord {
  id: string;
  word: string;
  pos: string;
  meaning: string;
  synonyms: string[];
  antonyms: string[];
  examples: string[];
  say: string | null;
  level: string | null;
  note: string | null;
  box: number | null;
  due_on: string | null;
  correct: number;
  wrong: number;
  learned_on: string | null;
  mastery: Mastery;
}

export type MasteryKey = 'new' | 'growing' | 'strong' | 'mastered';

export interface Mastery {
  key: MasteryKey;
  label: string;
  tone: string;
}

export type QuestionKind = 'synonym' | 'antonym' | 'gap' | 'meaning';

export interface WordQuestion {
  kind: QuestionKind;
  wordId: string;
  label: string | null;
  instruction: string;
  sentence: string | null;
  gap: string | null;
  prompt: string | null;
  word: string;
  options: string[];
  answer: number;
  trap: string | null;
  explain: string;
  key: string;
}

export interface DrillResult {
  date: string;
  correct: number | null;
  total: number | null;
  xp: number | null;
}

export interface CatchUpDay {
  date: string;
  words: string[];
}

export type TodayStatus = 'none' | 'new' | 'learned' | 'done';

export interface WordsSnapshot {
  today: string;
  hasFeed: boolean;
  /** Drill row status by date ("learned" or "done"). */
  localStatus: Record<string, string>;
  learnedCount: number;
  dueCount: number;
  loading: boolean;
  disabled: boolean;
  error: string | null;
  todayWords: WordRecord[];
  todayStatus: TodayStatus;
  catchUp: CatchUpDay[];
  pastDone: string[];
  results: Record<string, DrillResult>;
  drillStreak: number;
  drilledToday: number;
}

export interface FinishAnswer {
  xp: number;
  streak: number;
  dueTomorrow: number;
}

export interface HighlightPart {
  text: string;
  hit: boolean;
}

const MASTERY_KEYS: readonly MasteryKey[] = ['new', 'growing', 'strong', 'mastered'];

function readMastery(value: unknown): Mastery {
  const m = record(value);
  const key = MASTERY_KEYS.find((k) => k === m.key) ?? 'new';
  return { key, label: str(m.label) || 'Learning', tone: str(m.tone) || 'gold' };
}

export function readWord(entry: unknown): WordRecord | null {
  if (!isRecord(entry) || typeof entry.id !== 'string' || typeof entry.word !== 'string') {
    return null;
  }
  return {
    id: entry.id,
    word: entry.word,
    pos: str(entry.pos),
    meaning: str(entry.meaning),
    synonyms: strList(entry.synonyms),
    antonyms: strList(entry.antonyms),
    examples: strList(entry.examples),
    say: strOrNull(entry.say),
    level: strOrNull(entry.level),
    note: strOrNull(entry.note),
    box: numOrNull(entry.box),
    due_on: strOrNull(entry.due_on),
    correct: num(entry.correct),
    wrong: num(entry.wrong),
    learned_on: strOrNull(entry.learned_on),
    mastery: readMastery(entry.mastery),
  };
}

const KINDS: readonly QuestionKind[] = ['synonym', 'antonym', 'gap', 'meaning'];

export function readQuestion(entry: unknown): WordQuestion | null {
  if (!isRecord(entry)) return null;
  const kind = KINDS.find((k) => k === entry.kind);
  const options = strList(entry.options);
  if (!kind || options.length === 0 || typeof entry.key !== 'string') return null;
  return {
    kind,
    wordId: str(entry.wordId),
    label: strOrNull(entry.label),
    instruction: str(entry.instruction),
    sentence: strOrNull(entry.sentence),
    gap: strOrNull(entry.gap),
    prompt: strOrNull(entry.prompt),
    word: str(entry.word),
    options,
    answer: num(entry.answer),
    trap: strOrNull(entry.trap),
    explain: str(entry.explain),
    key: entry.key,
  };
}

function readResult(date: string, value: unknown): DrillResult | null {
  if (!isRecord(value)) return null;
  return {
    date,
    correct: numOrNull(value.correct),
    total: numOrNull(value.total),
    xp: numOrNull(value.xp),
  };
}

const STATUSES: readonly TodayStatus[] = ['none', 'new', 'learned', 'done'];

export function readWords(state: Readonly<Record<string, unknown>>): WordsSnapshot {
  const localStatus: Record<string, string> = {};
  for (const [date, row] of Object.entries(record(state.local))) {
    localStatus[date] = str(record(row).status);
  }
  const results: Record<string, DrillResult> = {};
  for (const [date, row] of Object.entries(record(state.results))) {
    const r = readResult(date, row);
    if (r) results[date] = r;
  }
  return {
    today: str(state.today),
    hasFeed: bool(state.hasFeed),
    localStatus,
    learnedCount: num(state.learnedCount),
    dueCount: num(state.dueCount),
    loading: bool(state.loading),
    disabled: bool(state.disabled),
    error: strOrNull(state.error),
    todayWords: list(state.todayWords, readWord),
    todayStatus: STATUSES.find((s) => s === state.todayStatus) ?? 'none',
    catchUp: list(state.catchUp, (e) =>
      isRecord(e) && typeof e.date === 'string' ? { date: e.date, words: strList(e.words) } : null,
    ),
    pastDone: strList(state.pastDone),
    results,
    drillStreak: num(state.drillStreak),
    drilledToday: num(state.drilledToday),
  };
}

export function useWords(): ComputedRef<WordsSnapshot> {
  return storeView('words', readWords);
}

/** Waits until this page's copy of the store holds the core's latest state. */
export function syncWordsMirror(): Promise<void> {
  return refreshMirror('words');
}

/** Reads the stored feed and the local rows; downloads the feed too when `remote`. */
export async function loadWords(remote = true): Promise<void> {
  await core('words', 'load', { remote });
  await refreshMirror('words');
}

export async function refreshWords(): Promise<void> {
  await core('words', 'refresh');
  await refreshMirror('words');
}

export async function wordsFor(date: string): Promise<WordRecord[]> {
  return list(await core('words', 'wordsFor', { date }), readWord);
}

export async function dueWords(limit: number, excluded?: string): Promise<WordRecord[]> {
  return list(await core('words', 'dueWords', { limit, excluded: excluded ?? null }), readWord);
}

// The core answers the word bank as JSON text: thousands of records pass
// through without being rebuilt as objects on the way.
export async function myWords(): Promise<WordRecord[]> {
  const text = await core('words', 'myWords');
  return list(typeof text === 'string' ? JSON.parse(text) : null, readWord);
}

export async function knownSample(limit = 40): Promise<unknown[]> {
  const known = await core('words', 'knownSample', { limit });
  return Array.isArray(known) ? known : [];
}

export async function practiceSet(limit = 10): Promise<WordRecord[]> {
  return list(await core('words', 'practiceSet', { limit }), readWord);
}

export async function markLearned(date: string): Promise<void> {
  await core('words', 'markLearned', { date });
}

export async function isDone(date: string): Promise<boolean> {
  return (await core('words', 'isDone', { date })) === true;
}

export async function drillResult(date: string): Promise<DrillResult | null> {
  return readResult(date, await core('words', 'result', { date }));
}

/** The day's quiz; the pool of wrong options is the store's own. */
export async function buildDrill(
  words: WordRecord[],
  reviewWords: WordRecord[],
  known: unknown[],
  seed: string,
): Promise<WordQuestion[]> {
  return list(await core('words', 'buildDrill', { words, reviewWords, known, seed }), readQuestion);
}

export async function buildReview(
  words: WordRecord[],
  known: unknown[],
  seed: string,
): Promise<WordQuestion[]> {
  return list(await core('words', 'buildReview', { words, known, seed }), readQuestion);
}

/** Records a finished quiz: schedules, the day's row and the server's item, in one go. */
export async function finishDrill(
  date: string | null,
  results: Record<string, boolean>,
  correct: number,
  total: number,
): Promise<FinishAnswer> {
  const answer = record(await core('words', 'finish', { date, results, correct, total }));
  await refreshMirror('words');
  return { xp: num(answer.xp), streak: num(answer.streak), dueTomorrow: num(answer.dueTomorrow) };
}

/** The due date a right answer would give a word in `box` (none for a new word). */
export async function nextDueAfterRight(box: number | null, today: string): Promise<string> {
  const next = record(
    await core('words', 'scheduleNext', {
      schedule: box === null ? null : { box },
      right: true,
      today,
    }),
  );
  return str(next.due_on);
}

export async function highlightParts(sentence: string, word: string): Promise<HighlightPart[]> {
  return list(await core('words', 'highlightParts', { sentence, word }), (e) =>
    isRecord(e) && typeof e.text === 'string' ? { text: e.text, hit: bool(e.hit) } : null,
  );
}
