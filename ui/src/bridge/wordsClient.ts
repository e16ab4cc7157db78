import type { ComputedRef } from 'vue';
import { core } from './core';
import { fields, listAt, num, numOrNull, record, str, strList, strOrNull } from './decode';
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

/**
 * A word of the feed, or of the student's schedule. The feed's synonyms,
 * antonyms, pronunciation, level and note are the author's to give or leave
 * out; the schedule's fields come only with words the student has met.
 */
export function readWord(entry: unknown, where = 'words.word'): WordRecord {
  const f = fields(entry, where);
  const e = f.value;
  return {
    id: f.str('id'),
    word: f.str('word'),
    pos: f.str('pos'),
    meaning: f.str('meaning'),
    synonyms: strList(e.synonyms),
    antonyms: strList(e.antonyms),
    examples: f.strList('examples'),
    say: strOrNull(e.say),
    level: strOrNull(e.level),
    note: strOrNull(e.note),
    box: numOrNull(e.box),
    due_on: strOrNull(e.due_on),
    correct: num(e.correct),
    wrong: num(e.wrong),
    learned_on: strOrNull(e.learned_on),
    mastery: readMastery(e.mastery),
  };
}

const KINDS: readonly QuestionKind[] = ['synonym', 'antonym', 'gap', 'meaning'];

export function readQuestion(entry: unknown, where = 'words.question'): WordQuestion | null {
  const f = fields(entry, where);
  const kind = KINDS.find((k) => k === f.value.kind);
  const options = f.strList('options');
  // A kind this page does not know yet cannot be asked; it is left out.
  if (!kind || options.length === 0) return null;
  return {
    kind,
    wordId: f.str('wordId'),
    label: f.strOrNull('label'),
    instruction: f.str('instruction'),
    sentence: f.strOrNull('sentence'),
    gap: f.strOrNull('gap'),
    prompt: f.strOrNull('prompt'),
    word: f.str('word'),
    options,
    answer: f.num('answer'),
    // Only synonym and antonym questions may carry one.
    trap: strOrNull(f.value.trap),
    explain: f.str('explain'),
    key: f.str('key'),
  };
}

// A day's drill row; a day only learned has no score yet (null columns).
function readResult(
  date: string,
  value: unknown,
  where = `words.results.${date}`,
): DrillResult | null {
  if (value === null || value === undefined) return null;
  const f = fields(value, where);
  return {
    date,
    correct: f.numOrNull('correct'),
    total: f.numOrNull('total'),
    xp: f.numOrNull('xp'),
  };
}

const STATUSES: readonly TodayStatus[] = ['none', 'new', 'learned', 'done'];

export function readWords(state: Readonly<Record<string, unknown>>): WordsSnapshot {
  const f = fields(state, 'words');
  const localStatus: Record<string, string> = {};
  for (const [date, row] of Object.entries(f.record('local'))) {
    localStatus[date] = fields(row, `words.local.${date}`).str('status');
  }
  const results: Record<string, DrillResult> = {};
  for (const [date, row] of Object.entries(f.record('results'))) {
    const r = readResult(date, row);
    if (r) results[date] = r;
  }
  const todayStatus = f.str('todayStatus');
  return {
    today: f.str('today'),
    hasFeed: f.bool('hasFeed'),
    localStatus,
    learnedCount: f.num('learnedCount'),
    dueCount: f.num('dueCount'),
    loading: f.bool('loading'),
    disabled: f.bool('disabled'),
    error: f.strOrNull('error'),
    todayWords: f.list('todayWords', readWord),
    todayStatus: STATUSES.find((s) => s === todayStatus) ?? 'none',
    catchUp: f.list('catchUp', (e, where) => {
      const day = fields(e, where);
      return { date: day.str('date'), words: day.strList('words') };
    }),
    pastDone: f.strList('pastDone'),
    results,
    drillStreak: f.num('drillStreak'),
    drilledToday: f.num('drilledToday'),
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
  return listAt(await core('words', 'wordsFor', { date }), 'words.wordsFor', readWord);
}

export async function dueWords(limit: number, excluded?: string): Promise<WordRecord[]> {
  const due = await core('words', 'dueWords', { limit, excluded: excluded ?? null });
  return listAt(due, 'words.dueWords', readWord);
}

// The core answers the word bank as JSON text: thousands of records pass
// through without being rebuilt as objects on the way.
export async function myWords(): Promise<WordRecord[]> {
  const text = await core('words', 'myWords');
  return listAt(typeof text === 'string' ? JSON.parse(text) : text, 'words.myWords', readWord);
}

export async function knownSample(limit = 40): Promise<unknown[]> {
  const known = await core('words', 'knownSample', { limit });
  return Array.isArray(known) ? known : [];
}

export async function practiceSet(limit = 10): Promise<WordRecord[]> {
  return listAt(await core('words', 'practiceSet', { limit }), 'words.practiceSet', readWord);
}

export async function markLearned(date: string): Promise<void> {
  await core('words', 'markLearned', { date });
}

export async function isDone(date: string): Promise<boolean> {
  return (await core('words', 'isDone', { date })) === true;
}

export async function drillResult(date: string): Promise<DrillResult | null> {
  return readResult(date, await core('words', 'result', { date }), 'words.result');
}

/** The day's quiz; the pool of wrong options is the store's own. */
export async function buildDrill(
  words: WordRecord[],
  reviewWords: WordRecord[],
  known: unknown[],
  seed: string,
): Promise<WordQuestion[]> {
  const quiz = await core('words', 'buildDrill', { words, reviewWords, known, seed });
  return listAt(quiz, 'words.buildDrill', readQuestion);
}

export async function buildReview(
  words: WordRecord[],
  known: unknown[],
  seed: string,
): Promise<WordQuestion[]> {
  const quiz = await core('words', 'buildReview', { words, known, seed });
  return listAt(quiz, 'words.buildReview', readQuestion);
}

/** Records a finished quiz: schedules, the day's row and the server's item, in one go. */
export async function finishDrill(
  date: string | null,
  results: Record<string, boolean>,
  correct: number,
  total: number,
): Promise<FinishAnswer> {
  const answer = fields(
    await core('words', 'finish', { date, results, correct, total }),
    'words.finish',
  );
  await refreshMirror('words');
  return {
    xp: answer.num('xp'),
    streak: answer.num('streak'),
    dueTomorrow: answer.num('dueTomorrow'),
  };
}

/** The due date a right answer would give a word in `box` (none for a new word). */
export async function nextDueAfterRight(box: number | null, today: string): Promise<string> {
  const next = fields(
    await core('words', 'scheduleNext', {
      schedule: box === null ? null : { box },
      right: true,
      today,
    }),
    'words.scheduleNext',
  );
  return next.str('due_on');
}

export async function highlightParts(sentence: string, word: string): Promise<HighlightPart[]> {
  const parts = await core('words', 'highlightParts', { sentence, word });
  return listAt(parts, 'words.highlightParts', (e, where) => {
    const part = fields(e, where);
    return { text: part.str('text'), hit: part.bool('hit') };
  });
}
