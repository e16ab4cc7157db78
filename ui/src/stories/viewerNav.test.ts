import { describe, expect, it } from 'vitest';
import type { Story, StoryGroup } from '@/bridge/storiesClient';
import { nextPosition, previousPosition } from './viewerNav';

function story(id: string, seen = false): Story {
  return {
    id,
    url: null,
    caption: null,
    subject: null,
    stats: {},
    createdAt: null,
    status: null,
    seen,
    views: 0,
    reactions: {},
    myReaction: null,
  };
}

function group(key: string, stories: Story[], isMe = false): StoryGroup {
  return { user: { key, name: key, initials: '', isMe }, stories, hasUnseen: true, latestAt: null };
}

const groups = [
  group('me', [story('m1'), story('m2')], true),
  group('ada', [story('a1', true), story('a2')]),
  group('bayo', [story('b1', true), story('b2'), story('b3')]),
];

describe('viewer navigation', () => {
  it.each([
    ['inside a group', { groupIndex: 1, storyIndex: 0 }, { groupIndex: 1, storyIndex: 1 }],
    [
      'on to the next author at their first unseen',
      { groupIndex: 1, storyIndex: 1 },
      { groupIndex: 2, storyIndex: 1 },
    ],
    ['closing after the last author', { groupIndex: 2, storyIndex: 2 }, null],
    ['closing at the end of the own group', { groupIndex: 0, storyIndex: 1 }, null],
  ])('next: %s', (_, at, expected) => {
    expect(nextPosition(groups, at)).toEqual(expected);
  });

  it.each([
    ['inside a group', { groupIndex: 2, storyIndex: 1 }, { groupIndex: 2, storyIndex: 0 }],
    [
      'back to the last story of the previous author',
      { groupIndex: 2, storyIndex: 0 },
      { groupIndex: 1, storyIndex: 1 },
    ],
    [
      'restarting at the first author (never into the own group)',
      { groupIndex: 1, storyIndex: 0 },
      { groupIndex: 1, storyIndex: 0 },
    ],
    [
      'restarting at the start of the own group',
      { groupIndex: 0, storyIndex: 0 },
      { groupIndex: 0, storyIndex: 0 },
    ],
  ])('previous: %s', (_, at, expected) => {
    expect(previousPosition(groups, at)).toEqual(expected);
  });
});
