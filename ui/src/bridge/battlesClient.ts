import type { ComputedRef } from 'vue';
import { core } from './core';
import { bool, isRecord, list, num, numOrNull, record, str, strList } from './decode';
import { refreshMirror, storeView } from './mirror';
import type { QuestionRecord } from './questionsClient';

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

function mode(value: unknown): BattleMode {
  return (MODES.includes(str(value)) ? value : 'squad') as BattleMode;
}

function state(value: unknown): BattleState {
  return (STATES.includes(str(value)) ? value : 'invite') as BattleState;
}

function readPlayer(raw: unknown): BattlePlayer | null {
  if (!isRecord(raw)) return null;
  return {
    key: str(raw.key),
    initials: str(raw.initials),
    name: str(raw.name),
    points: numOrNull(raw.points),
    correct: numOrNull(raw.correct),
    timeUsed: numOrNull(raw.time_used),
    rank: numOrNull(raw.rank),
    status: str(raw.status),
    isMe: bool(raw.is_me),
  };
}

function readMe(raw: unknown): BattleMe | null {
  if (!isRecord(raw)) return null;
  return {
    points: numOrNull(raw.points),
    correct: numOrNull(raw.correct),
    rank: numOrNull(raw.rank),
    timeUsed: numOrNull(raw.time_used),
    xp: num(raw.xp),
    deadline: timeMs(raw.deadline),
  };
}

export function readBattle(raw: unknown): Battle {
  const b = record(raw);
  const creator = record(b.creator);
  return {
    code: str(b.code),
    mode: mode(b.mode),
    title: str(b.title),
    state: state(b.state),
    subjects: strList(b.subjects),
    questionCount: num(b.question_count),
    minutes: num(b.minutes),
    startsAt: timeMs(b.starts_at),
    closesAt: timeMs(b.closes_at),
    creator: { name: str(creator.name), isMe: bool(creator.is_me) },
    players: list(b.players, readPlayer),
    me: readMe(b.me),
    shareUrl: str(b.share_url),
  };
}

function readListEntry(raw: unknown): BattleListEntry | null {
  if (!isRecord(raw) || typeof raw.code !== 'string') return null;
  return {
    code: raw.code,
    mode: mode(raw.mode),
    title: str(raw.title),
    questionCount: num(raw.question_count),
    minutes: num(raw.minutes),
    players: num(raw.players),
    state: state(raw.state),
    myRank: numOrNull(raw.my_rank),
    startsAt: timeMs(raw.starts_at),
  };
}

function readAnswers(raw: unknown): BattleAnswers {
  const out: BattleAnswers = {};
  for (const [id, choice] of Object.entries(record(raw))) {
    if (typeof choice === 'number' && Number.isInteger(choice) && choice >= 0) out[id] = choice;
  }
  return out;
}

function questions(raw: unknown): QuestionRecord[] {
  return Array.isArray(raw) ? (raw.filter(isRecord) as unknown as QuestionRecord[]) : [];
}

export function readBattles(s: Readonly<Record<string, unknown>>): BattlesSnapshot {
  return {
    list: list(s.list, readListEntry),
    loaded: bool(s.loaded),
    clockOffset: num(s.clockOffset),
  };
}

/** The battles store's snapshot, kept current by the core's state events. */
export function useBattles(): ComputedRef<BattlesSnapshot> {
  return storeView(TARGET, readBattles);
}

export function refreshBattles(): Promise<void> {
  return refreshMirror(TARGET);
}

const battleCall = async (op: string, args: object) => readBattle(await core(TARGET, op, args));

export async function fetchList(): Promise<BattleListEntry[]> {
  return list(await core(TARGET, 'fetchList'), readListEntry);
}

/** The topics of one subject with their question counts; asked once per subject. */
export async function topics(subject: string): Promise<TopicCount[]> {
  return list(await core(TARGET, 'topics', { subject }), (raw) =>
    isRecord(raw) && typeof raw.topic === 'string'
      ? { topic: raw.topic, count: num(raw.count) }
      : null,
  );
}

export const createBattle = (options: CreateOptions) => battleCall('create', { options });
export const loadBattle = (code: string) => battleCall('load', { code });
export const joinBattle = (code: string) => battleCall('join', { code });
export const endBattle = (code: string) => battleCall('end', { code });
export const rematch = (code: string) => battleCall('rematch', { code });
export const submitBattle = (code: string, answers: BattleAnswers) =>
  battleCall('submit', { code, answers });

export async function startBattle(code: string): Promise<PlaySet> {
  const set = record(await core(TARGET, 'start', { code }));
  return {
    questions: questions(set.questions),
    deadline: num(set.deadline),
    timeLimit: num(set.timeLimit),
  };
}

export async function reviewBattle(code: string): Promise<BattleReview> {
  const r = record(await core(TARGET, 'review', { code }));
  return { questions: questions(r.questions), answers: readAnswers(r.answers) };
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
