import type { ComputedRef } from 'vue';
import { num } from './decode';
import { storeView } from './mirror';

// The core's stories store, as far as the main layout's badge reads it.

/** Other students' story groups with something unseen; never negative or fractional. */
export function useUnseenStories(): ComputedRef<number> {
  return storeView('stories', (state) => Math.max(0, Math.floor(num(state.unseenCount))));
}
