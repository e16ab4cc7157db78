import type { ComputedRef } from 'vue';
import { core } from './core';
import { bool, isRecord, num } from './decode';
import { storeView } from './mirror';

// The core's stories store, as far as the main layout's badge reads it.

/** Other students' story groups with something unseen; never negative or fractional. */
export function useUnseenStories(): ComputedRef<number> {
  return storeView('stories', (state) => Math.max(0, Math.floor(num(state.unseenCount))));
}

/** The student's own study proof as the dashboard's avatar shows it. */
export interface MyProof {
  /** The student's stories now on the server. */
  storyCount: number;
  /** A post is waiting to upload. */
  pending: boolean;
  /** Where the student's own group sits among the groups; null when it is not there. */
  groupIndex: number | null;
}

/**
 * Read from the store's `myGroup`, `groups` and `hasPending`; null while the
 * store has not published them, so the avatar shows nothing rather than a guess.
 */
export function readMyProof(state: Readonly<Record<string, unknown>>): MyProof | null {
  if (!('myGroup' in state) || !Array.isArray(state.groups)) return null;
  const mine = isRecord(state.myGroup) ? state.myGroup : null;
  const stories = mine && Array.isArray(mine.stories) ? mine.stories.length : 0;
  const index = mine
    ? state.groups.findIndex((g) => isRecord(g) && g.user_id === mine.user_id)
    : -1;
  return {
    storyCount: stories,
    pending: bool(state.hasPending),
    groupIndex: index >= 0 ? index : null,
  };
}

export function useMyProof(): ComputedRef<MyProof | null> {
  return storeView('stories', readMyProof);
}

/** Opens the story viewer on group `index`. */
export const openStoryGroup = (index: number) => core('stories', 'openGroup', { index });
/** Opens the composer for a new study proof. */
export const openStoryComposer = () => core('stories', 'openComposer');
