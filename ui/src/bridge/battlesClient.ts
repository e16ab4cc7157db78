import type { ComputedRef } from 'vue';
import { core } from './core';
import { fields, isRecord, listAt, num, record, type Fields } from './decode';
import { refreshMirror, storeView } from './mirror';
import { readQuestionRecord, type QuestionRecord } from './questionsClient';

// The core's battles store: every battle call goes to the server through it.
// Its snapshot holds the student's battle list and the offset of the server's
// clock, so every countdown on screen runs on the server's time.

export type BattleMode = 'duel' | 'squad' | 'live';
export type BattleState = 'invite' | 'lobby' | 'ready' | 'playing' | 'waiting' | 'closed';

export interface BattlePlayer {
  key: string;
  initials: string;
  name: string;
  points: number | null;
  correct: number | null;
  timeUsed: number | null;
  rank: number | null;
  status: string;
  isMe: boolean;
}

export interface BattleMe {
  points: number | null;
  correct: number | null;
  rank: number | null;
  timeUsed: number | null;
  xp: number;
  /** While playing: the end of the student's clock, ms since the epoch (server time). */
  deadline: number | null;
}

export interface Battle {
  code: string;
  mode: BattleMode;
  title: string;
  state: BattleState;
  subjects: string[];
  questionCount: number;
  minutes: number;
  /** ms since the epoch, server time; live battles only. */
  startsAt: number | null;
  closesAt: number | null;
  creator: { name: string; isMe: boolean };
  players: BattlePlayer[];
  me: BattleMe | null;
  shareUrl: string;
}

export interface BattleListEntry {
  code: string;
  mode: BattleMode;
  title: string;
  questionCount: number;
  minutes: number;
  players: number;
  state: BattleState;
  myRank: number | null;
  startsAt: number | null;
}

export interface BattlesSnapshot {
  list: BattleListEntry[];
  loaded: boolean;
  /** Server time minus this machine's time, in ms. */
  clockOffset: number;
}

export type BattleAnswers = Record<string, number>;

export interface PlaySet {
  questions: QuestionRecord[];
  deadline: number;
  timeLimit: number;
}

/** The answers of a play in progress, kept on this machine until the server took them. */
export interface SavedPlay {
  answers: BattleAnswers;
  idx: number;
}

export interface BattleReview {
  questions: QuestionRecord[];
  answers: BattleAnswers;
}

export interface TopicCount {
  topic: string;
  count: number;
}

export interface CreateOptions {
  mode: BattleMode;
  subjects: string[];
  topics: string[];
  question_count: number;
  minutes: number;
  window_hours?: number;
  starts_at?: string;
}

const TARGET = 'battles';
const MODES: readonly string[] = ['duel', 'squad', 'live'];
const STATES: readonly string[] = ['invite', 'lobby', 'ready', 'playing', 'waiting', 'closed'];

/** An ISO timestamp as ms since the epoch; null when absent or unreadable. */
export function timeMs(value: unknown): number | null {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value !== 'string') return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

function mode(f: Fields): BattleMode {
  const value = f.str('mode');
  return (MODES.includes(value) ? value : 'squad') as BattleMode;
}

function state(f: Fields): BattleState {
  const value = f.str('state');
  return (STATES.includes(value) ? value : 'invite') as BattleState;
}

/** A time field that is present: ms since the epoch, or null when the battle has none. */
function timeAt(f: Fields, key: string): number | null {
  const value = f.raw(key);
  return value === null ? null : timeMs(f.str(key));
}

function readPlayer(raw: unknown, where: string): BattlePlayer {
  const f = fields(raw, where);
  return {
    key: f.str('key'),
    initials: f.str('initials'),
    name: f.str('name'),
    points: f.numOrNull('points'),
    correct: f.numOrNull('correct'),
    timeUsed: f.numOrNull('time_used'),
    rank: f.numOrNull('rank'),
    status: f.str('status'),
    isMe: f.bool('is_me'),
  };
}

function readMe(raw: unknown, where: string): BattleMe | null {
  if (raw === null || raw === undefined) return null;
  const f = fields(raw, where);
  return {
    points: f.numOrNull('points'),
    correct: f.numOrNull('correct'),
    rank: f.numOrNull('rank'),
    timeUsed: f.numOrNull('time_used'),
    xp: f.num('xp'),
    // Only while the student is playing.
    deadline: timeMs(f.value.deadline),
  };
}

export function readBattle(raw: unknown, where = 'battles.battle'): Battle {
  const b = fields(raw, where);
  const creator = fields(b.record('creator'), `${where}.creator`);
  return {
    code: b.str('code'),
    mode: mode(b),
    title: b.str('title'),
    state: state(b),
    subjects: b.strList('subjects'),
    questionCount: b.num('question_count'),
    minutes: b.num('minutes'),
    startsAt: timeAt(b, 'starts_at'),
    closesAt: timeAt(b, 'closes_at'),
    creator: { name: creator.str('name'), isMe: creator.bool('is_me') },
    players: b.list('players', readPlayer),
    // A battle the student has not joined has no "me".
    me: readMe(b.value.me, `${where}.me`),
    shareUrl: b.str('share_url'),
  };
}

function readListEntry(raw: unknown, where: string): BattleListEntry {
  const f = fields(raw, where);
  return {
    code: f.str('code'),
    mode: mode(f),
    title: f.str('title'),
    questionCount: f.num('question_count'),
    minutes: f.num('minutes'),
    players: f.num('players'),
    state: state(f),
    myRank: f.numOrNull('my_rank'),
    startsAt: timeAt(f, 'starts_at'),
  };
}

function readAnswers(raw: unknown): BattleAnswers {
  const out: BattleAnswers = {};
  for (const [id, choice] of Object.entries(record(raw))) {
    if (typeof choice === 'number' && Number.isInteger(choice) && choice >= 0) out[id] = choice;
  }
  return out;
}

export function readBattles(s: Readonly<Record<string, unknown>>): BattlesSnapshot {
  const f = fields(s, 'battles');
  return {
    list: f.list('list', readListEntry),
    loaded: f.bool('loaded'),
    clockOffset: f.num('clockOffset'),
  };
}

/** The battles store's snapshot, kept current by the core's state events. */
export function useBattles(): ComputedRef<BattlesSnapshot> {
  return storeView(TARGET, readBattles);
}

export function refreshBattles(): Promise<void> {
  return refreshMirror(TARGET);
}

const battleCall = async (op: string, args: object) =>
  readBattle(await core(TARGET, op, args), `battles.${op}`);

export async function fetchList(): Promise<BattleListEntry[]> {
  return listAt(await core(TARGET, 'fetchList'), 'battles.fetchList', readListEntry);
}

/** The topics of one subject with their question counts; asked once per subject. */
export async function topics(subject: string): Promise<TopicCount[]> {
  return listAt(await core(TARGET, 'topics', { subject }), 'battles.topics', (raw, where) => {
    const f = fields(raw, where);
    return { topic: f.str('topic'), count: f.num('count') };
  });
}

export const createBattle = (options: CreateOptions) => battleCall('create', { options });
export const loadBattle = (code: string) => battleCall('load', { code });
export const joinBattle = (code: string) => battleCall('join', { code });
export const endBattle = (code: string) => battleCall('end', { code });
export const rematch = (code: string) => battleCall('rematch', { code });
export const submitBattle = (code: string, answers: BattleAnswers) =>
  battleCall('submit', { code, answers });

export async function startBattle(code: string): Promise<PlaySet> {
  const set = fields(await core(TARGET, 'start', { code }), 'battles.start');
  return {
    // The answers stay on the server until the battle ends (correctIndex -1).
    questions: set.list('questions', readQuestionRecord),
    deadline: set.num('deadline'),
    timeLimit: set.num('timeLimit'),
  };
}

export async function reviewBattle(code: string): Promise<BattleReview> {
  const r = fields(await core(TARGET, 'review', { code }), 'battles.review');
  return {
    questions: r.list('questions', readQuestionRecord),
    answers: readAnswers(r.record('answers')),
  };
}

/** The saved play of `code`, or null; reading it never fails the play. */
export async function savedPlay(code: string): Promise<SavedPlay | null> {
  try {
    const raw = await core(TARGET, 'saved', { code });
    if (!isRecord(raw)) return null;
    return { answers: readAnswers(raw.answers), idx: Math.max(0, Math.floor(num(raw.idx))) };
  } catch {
    return null;
  }
}

/** Keeps the play on this machine; a failure only costs the restore after a restart. */
export async function savePlay(code: string, play: SavedPlay): Promise<void> {
  try {
    await core(TARGET, 'save', { code, play });
  } catch (e) {
    console.error('[battles] could not save the play', e);
  }
}

/** `text` as a battle code (six letters or digits, upper case), or null when it has another shape. */
export function normaliseCode(text: string): string | null {
  const code = text.toUpperCase();
  return /^[A-Z0-9]{6}$/.test(code) ? code : null;
}

/** Server time now, from this machine's clock and the store's offset. */
export function serverNow(offset: number): number {
  return Date.now() + offset;
}
