import { flushPromises } from '@vue/test-utils';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { shallowRef } from 'vue';
import { readBattle, type Battle } from '@/bridge/battlesClient';
import type { PreparedPhoto } from '@/bridge/storiesClient';
import { drawBattleCard } from '@/share/cards';
import { installBridgeDouble, type BridgeDouble } from '@/testing/bridgeDouble';
import { CARD_FAILED_TOAST, useBattleShare } from './useBattleShare';

// The test DOM has no canvas; the battle card is drawn and checked in the real
// web view by the end-to-end suite.
vi.mock('@/share/cards', () => ({ drawBattleCard: vi.fn() }));
const CARD: PreparedPhoto = {
  blob: new Blob(['png'], { type: 'image/png' }),
  filename: 'battle.png',
  width: 1080,
  height: 1920,
  preview: 'blob:card',
  generated: true,
};

const player = (name: string, points: number | null, rank: number | null, isMe = false) => ({
  key: name,
  initials: name.slice(0, 2),
  name,
  points,
  correct: points === null ? null : points / 100,
  rank,
  status: points === null ? 'joined' : 'submitted',
  is_me: isMe,
});

function closed(myRank: number, subjects = ['physics']): Battle {
  const players = [
    player('Ada', 900, 1, myRank === 1),
    player('Bayo', 700, 2, myRank === 2),
    player('Chidi', 600, 3, myRank === 3),
    player('Dayo', 500, 4),
    player('Efe', 400, 5),
    player('Femi', 300, 6),
    player('Gbenga', null, null),
  ];
  const me = players.find((p) => p.is_me)!;
  return readBattle({
    code: 'AB12CD',
    mode: 'squad',
    title: 'Physics sprint',
    state: 'closed',
    subjects,
    question_count: 10,
    minutes: 5,
    creator: { name: 'Ada', is_me: false },
    players,
    me: { points: me.points, correct: me.correct, rank: myRank, xp: 0 },
  });
}

let bridge: BridgeDouble;
let composer: unknown[];
let opened: string[];
let toasts: string[];

beforeEach(() => {
  vi.mocked(drawBattleCard).mockReset().mockResolvedValue(CARD);
  composer = [];
  opened = [];
  toasts = [];
  bridge = installBridgeDouble(true);
  bridge.operation('stories', 'openComposer', ({ prefill }) => {
    composer.push(prefill);
    return null;
  });
  bridge.command('plugin:shell|open', ({ path }) => {
    opened.push(String(path));
    return null;
  });
});

function share(b: Battle) {
  return useBattleShare(
    shallowRef(b),
    () => 'AB12',
    (t) => toasts.push(t),
  );
}

describe('Share to Study Proof', () => {
  it.each([
    [1, ['physics'], 'Won "Physics sprint"', { subject: 'physics' }],
    [2, ['physics'], '2nd in "Physics sprint". Next time, first.', { subject: 'physics' }],
    [3, ['physics', 'chemistry'], '3rd in "Physics sprint". Next time, first.', {}],
  ])(
    'rank %i: the card of the standing, then the composer',
    async (rank, subjects, caption, extra) => {
      const { making, postProof } = share(closed(rank, subjects));
      const pressed = postProof();
      expect(making.value).toBe('proof');
      await pressed;
      await flushPromises();
      expect(making.value).toBeNull();
      const input = vi.mocked(drawBattleCard).mock.calls[0]![0];
      expect(input).toMatchObject({
        title: 'Physics sprint',
        mode: 'squad',
        rank,
        players: 6,
        total: 10,
      });
      // the first five players with points; the one without points is not ranked
      expect(input.top!.map((r) => [r.name, r.is_me])).toEqual([
        ['Ada', rank === 1],
        ['Bayo', rank === 2],
        ['Chidi', rank === 3],
        ['Dayo', false],
        ['Efe', false],
      ]);
      const accuracy = [90, 70, 60][rank - 1];
      expect(composer).toEqual([
        { caption, stats: { questions: 10, accuracy }, hasPhoto: true, ...extra },
      ]);
    },
  );

  it('says so in the toast when the card cannot be made, and opens nothing', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(drawBattleCard).mockRejectedValue(new Error('Could not create your card.'));
    const { making, postProof } = share(closed(2));
    await postProof();
    expect(toasts).toEqual([CARD_FAILED_TOAST]);
    expect(composer).toEqual([]);
    expect(making.value).toBeNull();
  });
});

describe('Share on WhatsApp', () => {
  it.each([
    ['with a card', () => {}],
    [
      'when the card fails',
      () => {
        vi.spyOn(console, 'error').mockImplementation(() => {});
        vi.mocked(drawBattleCard).mockRejectedValue(new Error('Could not create your card.'));
      },
    ],
  ])('sends the brag text once %s', async (_name, arrange) => {
    arrange();
    await share(closed(2)).brag();
    expect(opened).toHaveLength(1);
    expect(new URL(opened[0]!).searchParams.get('text')).toMatch(
      /^⚔️ 2nd of 6 in "Physics sprint" on Kestrel \(7\/10\)\. Next time, first 😤\nJoin me: .*\?ref=AB12$/,
    );
  });
});
