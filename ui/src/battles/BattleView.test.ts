import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { ApiError } from '@/bridge/errors';
import { mountScreen, type Screen } from '@/testing/screen';
import BattleView from './BattleView.vue';

const player = (key: string, points: number | null, rank: number | null, isMe = false) => ({
  key,
  initials: key.slice(0, 2).toUpperCase(),
  name: key,
  points,
  correct: points === null ? null : points / 100,
  time_used: points === null ? null : 65,
  rank,
  status: points === null ? 'joined' : 'submitted',
  is_me: isMe,
});

function battle(fields: Record<string, unknown>) {
  return {
    code: 'AB12CD',
    mode: 'duel',
    title: 'Physics Face-off',
    subjects: ['physics'],
    question_count: 10,
    minutes: 5,
    closes_at: new Date(Date.now() + 3600_000).toISOString(),
    creator: { name: 'Ada', is_me: false },
    players: [],
    me: null,
    share_url: 'http://127.0.0.1:8787/b/AB12CD',
    now: new Date().toISOString(),
    ...fields,
  };
}

let screen: Screen | null = null;
afterEach(() => {
  screen?.wrapper.unmount();
  screen = null;
});

async function open(record: Record<string, unknown>) {
  screen = await mountScreen(BattleView, '/b/ab12cd', {
    user: { isLoggedIn: true, hasSetup: true, subjects: ['english', 'physics'] },
    prepare: (bridge) => bridge.operation('battles', 'load', () => record),
  });
  await flushPromises();
  return screen.wrapper;
}

describe('BattleView', () => {
  it('invites a student who is not a player yet, with the rules', async () => {
    const w = await open(battle({ state: 'invite', players: [player('ada', null, null)] }));
    expect(w.get('[data-test=invite]').text()).toContain('Ada has challenged you');
    expect(w.get('[data-test=invite]').text()).toContain('10 Physics questions in 5 minutes.');
    expect(w.get('[data-test=player-count]').text()).toBe('1/2');
    expect(w.find('[data-test=invite-more]').exists()).toBe(false);
  });

  it('a closed face-off lost shows the place, the podium and the final standings', async () => {
    const w = await open(
      battle({
        state: 'closed',
        players: [player('ada', 800, 1), player('bayo', 500, 2, true)],
        me: { points: 500, correct: 5, rank: 2, time_used: 65, xp: 0 },
      }),
    );
    expect(w.get('[data-test=my-result]').text()).toContain('You came 2nd of 2');
    expect(w.get('[data-test=podium]').findAll('[aria-label$="place"]')).toHaveLength(2);
    expect(w.text()).toContain('Final standings');
    expect(w.get('[data-test=hero-clock]').text()).toBe('Ended');
  });

  it('a closed squad with one scored player has standings but no podium', async () => {
    const w = await open(
      battle({
        mode: 'squad',
        state: 'closed',
        players: [player('ada', 300, 1, true), player('bayo', null, null)],
        me: { points: 300, correct: 3, rank: 1, time_used: 65, xp: 0 },
      }),
    );
    expect(w.find('[data-test=podium]').exists()).toBe(false);
    expect(w.findAll('[data-test=standing-row]')).toHaveLength(2);
    expect(w.get('[data-test=my-result]').text()).toContain('You won!');
  });

  it('an unknown code reads as such', async () => {
    screen = await mountScreen(BattleView, '/b/ZZZZZZ', {
      user: { isLoggedIn: true, hasSetup: true },
      prepare: (bridge) =>
        bridge.operation('battles', 'load', () => {
          throw new ApiError(404, 'Not here.');
        }),
    });
    await flushPromises();
    expect(screen.wrapper.get('[data-test=battle-error]').text()).toContain(
      'No battle with that code. Check it and try again.',
    );
  });
});
