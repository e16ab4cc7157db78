import type { StoryGroup, ViewerPosition } from '@/bridge/storiesClient';

// Where the viewer goes next or back. Another author's group leads on to the
// next author's (at their first unseen story); the student's own group never
// leads into others: at its end the viewer closes.

/** The next position, or null to close. */
export function nextPosition(groups: StoryGroup[], at: ViewerPosition): ViewerPosition | null {
  const group = groups[at.groupIndex];
  if (!group) return null;
  if (at.storyIndex + 1 < group.stories.length) {
    return { groupIndex: at.groupIndex, storyIndex: at.storyIndex + 1 };
  }
  if (group.user.isMe) return null;
  for (let g = at.groupIndex + 1; g < groups.length; g++) {
    const next = groups[g]!;
    if (next.user.isMe || next.stories.length === 0) continue;
    const unseen = next.stories.findIndex((s) => !s.seen);
    return { groupIndex: g, storyIndex: unseen >= 0 ? unseen : 0 };
  }
  return null;
}

/** The previous position; the current one again (a restart) when there is none. */
export function previousPosition(groups: StoryGroup[], at: ViewerPosition): ViewerPosition {
  const group = groups[at.groupIndex];
  if (!group) return at;
  if (at.storyIndex > 0) return { groupIndex: at.groupIndex, storyIndex: at.storyIndex - 1 };
  if (group.user.isMe) return at;
  for (let g = at.groupIndex - 1; g >= 0; g--) {
    const previous = groups[g]!;
    if (previous.user.isMe || previous.stories.length === 0) continue;
    return { groupIndex: g, storyIndex: previous.stories.length - 1 };
  }
  return at;
}

/** The story after the shown one, for preloading its photo. */
export function followingStory(groups: StoryGroup[], at: ViewerPosition) {
  const group = groups[at.groupIndex];
  return group?.stories[at.storyIndex + 1] ?? groups[at.groupIndex + 1]?.stories[0] ?? null;
}
