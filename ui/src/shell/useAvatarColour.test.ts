import { flushPromises, mount } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Router } from 'vue-router';
import { refreshMirror } from '@/bridge/mirror';
import { avatarColor, personColour } from '@/battles/format';
import PlayerAvatar from '@/battles/PlayerAvatar.vue';
import StoryRing from '@/stories/StoryRing.vue';
import ProfileHeader from '@/profile/ProfileHeader.vue';
import { routerFor } from '@/testing/router';
import SideBar from './components/SideBar.vue';

// A user id whose colour is not the one "me" or the server's key for them would give.
const USER_ID = 'u-7f3a';
const SERVER_KEY = '9c1e44a0b2d35e17';

/** The background the browser was told to paint, as #RRGGBB. */
function background(el: Element): string {
  const css = (el as HTMLElement).style.background || (el as HTMLElement).style.backgroundColor;
  const m = /rgb\((\d+), (\d+), (\d+)\)/.exec(css);
  if (!m) return css.toUpperCase();
  return `#${[m[1], m[2], m[3]].map((v) => Number(v).toString(16).padStart(2, '0')).join('')}`.toUpperCase();
}

let router: Router;

beforeEach(async () => {
  let bridge;
  ({ router, bridge } = await routerFor({ isLoggedIn: true }));
  bridge.setState('user', { isLoggedIn: true, userId: USER_ID, profile: { name: 'Ada Obi' } });
  await refreshMirror('user');
});

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the student avatar colour', () => {
  it.each([
    ['the student', 'any-key', true, USER_ID],
    ['someone else', SERVER_KEY, false, SERVER_KEY],
  ])('%s is coloured from %s', (_who, key, isMe, from) => {
    expect(personColour(key, isMe, USER_ID)).toBe(avatarColor(from));
  });

  it('falls back to "me" before the account is known', () => {
    expect(personColour(SERVER_KEY, true, null)).toBe(avatarColor('me'));
  });

  it('is the same on the story ring, the profile, the sidebar and a battle row', async () => {
    const mine = avatarColor(USER_ID);
    expect([avatarColor('me'), avatarColor(SERVER_KEY)]).not.toContain(mine);

    const ring = mount(StoryRing, { attachTo: document.body });
    const profile = mount(ProfileHeader, {
      props: { name: 'Ada Obi', email: '', level: 1, streak: 0 },
    });
    const player = mount(PlayerAvatar, {
      props: { initials: 'AO', name: 'Ada O.', colourKey: SERVER_KEY, isMe: true },
    });
    const other = mount(PlayerAvatar, {
      props: { initials: 'TB', name: 'Tunde B.', colourKey: SERVER_KEY },
    });
    const sidebar = mount(SideBar, {
      props: { active: 'home', communityCount: 0, firstName: 'Ada', initials: 'AO' },
      global: { plugins: [router] },
    });
    await flushPromises();

    expect(background(sidebar.get('[data-test="sidebar-initials"]').element)).toBe(mine);
    expect(background(ring.get('[data-test="my-bubble"] .face').element)).toBe(mine);
    expect(background(profile.get('[data-test="profile-initials"]').element)).toBe(mine);
    expect(background(player.element)).toBe(mine);
    expect(background(other.element)).toBe(avatarColor(SERVER_KEY));
    for (const w of [ring, profile, player, other, sidebar]) w.unmount();
  });
});
