import { computed, type ComputedRef } from 'vue';
import { core } from './core';
import { bool, fields, isRecord, list, num, numOrNull, record, str, strOrNull } from './decode';
import { refreshMirror, storeView } from './mirror';

// The core's stories store (Study Proof). The feed
// lives in the core; this client reads its snapshot and sends the operations.
//
// Snapshot shape (`StoriesSnapshot`), for every screen that shows it:
//   groups: StoryGroup[]        one per author; the student's own has user.isMe
//   reactions: string[]         the emoji offered
//   loading, loaded: boolean    feed download running / done at least once
//   error: string | null        null, "offline" or the failure's text
//   viewer: {groupIndex, storyIndex} | null   the story shown full window
//   composerOpen: boolean, composerPrefill: ComposerPrefill | null
//   uploadPercent: number | null              a photo being posted
//   hasPending: boolean          the student's own group holds a photo under review
//   unseenCount: number          other students' groups with something unseen
// and derived here: myGroup (StoryGroup | null), myGroupIndex, others.

export interface StoryStats {
  score?: number;
  questions?: number;
  accuracy?: number;
  streak?: number;
}

export interface Story {
  id: string;
  url: string | null;
  caption: string | null;
  subject: string | null;
  stats: StoryStats;
  createdAt: number | null;
  /** Own stories: "pending", "rejected", or null once live. */
  status: string | null;
  seen: boolean;
  views: number;
  reactions: Record<string, number>;
  myReaction: string | null;
}

export interface StoryUser {
  key: string;
  name: string;
  initials: string;
  isMe: boolean;
}

export interface StoryGroup {
  user: StoryUser;
  stories: Story[];
  hasUnseen: boolean;
  latestAt: number | null;
}

export interface ViewerPosition {
  groupIndex: number;
  storyIndex: number;
}

/** A photo ready to post: what the preparation (or a card) hands the composer. */
export interface PreparedPhoto {
  blob: Blob;
  filename: string;
  width: number;
  height: number;
  /** An object URL of the blob, for previews. */
  preview: string;
  /** True for a card drawn by the interface. */
  generated: boolean;
}

export interface ComposerPrefill {
  photo?: PreparedPhoto;
  subject?: string;
  caption?: string;
  stats?: StoryStats;
}

export interface StoriesSnapshot {
  groups: StoryGroup[];
  reactions: string[];
  loading: boolean;
  loaded: boolean;
  error: string | null;
  viewer: ViewerPosition | null;
  composerOpen: boolean;
  composerPrefill: ComposerPrefill | null;
  uploadPercent: number | null;
  hasPending: boolean;
  unseenCount: number;
  myGroupIndex: number;
  myGroup: StoryGroup | null;
  others: StoryGroup[];
}

const TARGET = 'stories';
const DEFAULT_REACTIONS = ['🔥', '💪', '📚'];
const STAT_KEYS = ['score', 'questions', 'accuracy', 'streak'] as const;

// A prefill's photo is a Blob of this page: it stays here, and the core holds
// only the rest. One composer is open at a time, so one slot is enough.
let prefillPhoto: PreparedPhoto | null = null;

function timeMs(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const ms = Date.parse(value);
  return Number.isNaN(ms) ? null : ms;
}

export function readStats(raw: unknown): StoryStats {
  const r = record(raw);
  const out: StoryStats = {};
  for (const key of STAT_KEYS) {
    const value = numOrNull(r[key]);
    if (value !== null) out[key] = value;
  }
  return out;
}

function readReactions(raw: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  for (const [emoji, count] of Object.entries(record(raw))) out[emoji] = num(count);
  return out;
}

function readStory(raw: unknown): Story | null {
  if (!isRecord(raw) || typeof raw.id !== 'string') return null;
  return {
    id: raw.id,
    url: strOrNull(raw.url) || null,
    caption: strOrNull(raw.caption) || null,
    subject: strOrNull(raw.subject) || null,
    stats: readStats(raw.stats),
    createdAt: timeMs(raw.created_at),
    status: strOrNull(raw.status),
    seen: bool(raw.seen),
    views: num(raw.views),
    reactions: readReactions(raw.reactions),
    myReaction: strOrNull(raw.my_reaction),
  };
}

function readGroup(raw: unknown): StoryGroup | null {
  if (!isRecord(raw)) return null;
  const user = record(raw.user);
  const stories = list(raw.stories, readStory);
  if (stories.length === 0) return null;
  return {
    user: {
      key: str(user.key),
      name: str(user.name),
      initials: str(user.initials),
      isMe: bool(user.is_me),
    },
    stories,
    hasUnseen: bool(raw.has_unseen),
    latestAt: timeMs(raw.latest_at),
  };
}

function readViewer(raw: unknown): ViewerPosition | null {
  if (!isRecord(raw)) return null;
  return { groupIndex: num(raw.groupIndex), storyIndex: num(raw.storyIndex) };
}

function readPrefill(raw: unknown): ComposerPrefill | null {
  if (!isRecord(raw)) return null;
  const prefill: ComposerPrefill = {};
  if (typeof raw.subject === 'string') prefill.subject = raw.subject;
  if (typeof raw.caption === 'string') prefill.caption = raw.caption;
  if (isRecord(raw.stats)) prefill.stats = readStats(raw.stats);
  if (bool(raw.hasPhoto) && prefillPhoto) prefill.photo = prefillPhoto;
  return prefill;
}

export function readStories(s: Readonly<Record<string, unknown>>): StoriesSnapshot {
  const f = fields(s, 'stories');
  const groups = list(f.raw('groups'), readGroup);
  const reactions = f.strList('reactions');
  const myGroupIndex = groups.findIndex((g) => g.user.isMe);
  return {
    groups,
    reactions: reactions.length > 0 ? reactions : DEFAULT_REACTIONS,
    loading: f.bool('loading'),
    loaded: f.bool('loaded'),
    error: f.strOrNull('error'),
    viewer: readViewer(f.raw('viewer')),
    composerOpen: f.bool('composerOpen'),
    composerPrefill: readPrefill(f.raw('composerPrefill')),
    uploadPercent: f.numOrNull('uploadPercent'),
    hasPending: f.bool('hasPending'),
    unseenCount: Math.max(0, Math.floor(f.num('unseenCount'))),
    myGroupIndex,
    myGroup: myGroupIndex >= 0 ? (groups[myGroupIndex] ?? null) : null,
    others: groups.filter((g) => !g.user.isMe),
  };
}

/** The stories store's snapshot, kept current by the core's state events. */
export function useStories(): ComputedRef<StoriesSnapshot> {
  return storeView(TARGET, readStories);
}

/** Other students' story groups with something unseen; never negative or fractional. */
export function useUnseenStories(): ComputedRef<number> {
  const stories = useStories();
  return computed(() => stories.value.unseenCount);
}

export function refreshStories(): Promise<void> {
  return refreshMirror(TARGET);
}

export const fetchStories = () => core<void>(TARGET, 'fetch');
export const markSeen = (id: string) => core<void>(TARGET, 'markSeen', { id });
export const flushSeen = () => core<void>(TARGET, 'flushSeen');
/** Toggles the student's emoji; answers the reaction now held (null when withdrawn). */
export async function react(id: string, emoji: string): Promise<string | null> {
  return strOrNull(await core(TARGET, 'react', { id, emoji }));
}
export const reportStory = (id: string, reason: string) =>
  core<void>(TARGET, 'report', { id, reason });
export const blockAuthor = (id: string) => core<void>(TARGET, 'blockAuthor', { id });
export const removeStory = (id: string) => core<void>(TARGET, 'remove', { id });
export const openGroup = (index: number) => core<void>(TARGET, 'openGroup', { index });
export const showStory = (position: ViewerPosition) =>
  core<void>(TARGET, 'showStory', { ...position });
export const closeViewer = () => core<void>(TARGET, 'closeViewer');

export function openComposer(prefill?: ComposerPrefill): Promise<void> {
  prefillPhoto = prefill?.photo ?? null;
  const sent = prefill
    ? {
        subject: prefill.subject,
        caption: prefill.caption,
        stats: prefill.stats,
        hasPhoto: Boolean(prefill.photo),
      }
    : null;
  return core<void>(TARGET, 'openComposer', { prefill: sent });
}

export function closeComposer(): Promise<void> {
  prefillPhoto = null;
  return core<void>(TARGET, 'closeComposer');
}

export interface NewStory {
  photo: PreparedPhoto;
  caption: string;
  subject: string | null;
  stats: StoryStats | null;
}

async function base64Of(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = '';
  // In slices: one call per byte is slow, one call for all overflows the stack.
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

/**
 * Posts a photo. The upload's progress is the snapshot's `uploadPercent`.
 * Fails with an ApiError carrying the server's or the connection's text.
 */
export async function publish(story: NewStory): Promise<Story | null> {
  const image = await base64Of(story.photo.blob);
  const reply = await core(TARGET, 'publish', {
    image,
    filename: story.photo.filename,
    caption: story.caption,
    subject: story.subject,
    stats: story.stats ?? {},
  });
  return readStory(reply);
}

/** The student's own study proof as the dashboard's avatar shows it. */
export interface MyProof {
  /** The student's stories now on the server. */
  storyCount: number;
  /** A post is waiting for review. */
  pending: boolean;
  /** Where the student's own group sits among the groups; null when it is not there. */
  groupIndex: number | null;
}

/** Null until the feed has loaded once, so the avatar shows nothing rather than a guess. */
export function readMyProof(state: Readonly<Record<string, unknown>>): MyProof | null {
  const s = readStories(state);
  if (!s.loaded) return null;
  return {
    storyCount: s.myGroup?.stories.length ?? 0,
    pending: s.hasPending,
    groupIndex: s.myGroupIndex >= 0 ? s.myGroupIndex : null,
  };
}

export function useMyProof(): ComputedRef<MyProof | null> {
  return storeView(TARGET, readMyProof);
}
