import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import type { BridgeDouble } from '@/testing/bridgeDouble';
import { mountScreen, type Screen } from '@/testing/screen';
import WordDrillView from './WordDrillView.vue';

// Hooks for end-to-end tests: [data-test=learn-next], [data-test=start-drill],
// [data-test=option-A..D], [data-test=feedback], [data-test=quiz-continue],
// [data-test=drill-title], [data-test=drill-empty], [data-test=done-home].

const TODAY = '2026-12-15';
const USER = { isLoggedIn: true, hasSetup: true, subjects: ['english'] };

function word(id: string) {
  return { id, word: `word-${id}`, pos: 'noun', meaning: `meaning of ${id}` };
}

function question(id: string, n: number) {
  return {
    kind: 'meaning',
    wordId: id,
    label: null,
    instruction: 'Which word has this meaning?',
    sentence: null,
    gap: null,
    prompt: `Meaning of ${id}`,
    word: `word-${id}`,
    options: ['one', 'two', 'three', 'four'],
    answer: 1,
    explain: `“word-${id}” (noun) means meaning of ${id}.`,
    key: `meaning:${id}:${n}`,
  };
}

/** The word store as the screen sees it, for one day of two words. */
function wordsCore(bridge: BridgeDouble, dayWords: unknown[]) {
  const finishes: Record<string, unknown>[] = [];
  bridge.operation('words', 'load', () => null);
  bridge.operation('words', 'refresh', () => null);
  bridge.operation('words', 'wordsFor', () => dayWords);
  bridge.operation('words', 'isDone', () => false);
  bridge.operation('words', 'dueWords', () => []);
  bridge.operation('words', 'knownSample', () => []);
  bridge.operation('words', 'markLearned', () => null);
  bridge.operation('words', 'highlightParts', ({ sentence }) => [{ text: sentence, hit: false }]);
  bridge.operation('words', 'scheduleNext', () => ({ due_on: '2026-12-17' }));
  bridge.operation('words', 'buildDrill', () => [question('a', 0), question('b', 1)]);
  bridge.operation('words', 'finish', (args) => {
    finishes.push(args);
    return { xp: 23, streak: 3, dueTomorrow: 1 };
  });
  return finishes;
}

let screen: Screen | null = null;

afterEach(() => {
  screen?.wrapper.unmount();
  screen = null;
  resetMirrors();
});

function key(k: string) {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
}

describe('drill screen', () => {
  it('reads the cards, answers by keys, repeats a miss once and records the first tries', async () => {
    let finishes: Record<string, unknown>[] = [];
    screen = await mountScreen(WordDrillView, `/words/drill/${TODAY}`, {
      user: USER,
      stores: { words: { today: TODAY, drillStreak: 2, local: {}, drilledToday: 1200 } },
      prepare: (bridge) => (finishes = wordsCore(bridge, [word('a'), word('b')])),
    });
    await flushPromises();
    const w = screen.wrapper;
    expect(w.text()).toContain('Read each card.');
    expect(w.find('[data-test=drill-title]').text()).toBe('Learn · Today');
    key('ArrowRight');
    await flushPromises();
    expect(w.text()).toContain('Word 2 of 2');
    key('ArrowRight'); // "I've got them" on the last card
    await flushPromises();
    expect(screen.bridge.callsOf('words', 'markLearned')).toHaveLength(1);
    expect(w.text()).toContain('Now drill them');
    expect(w.text()).toContain('Start drill · 2 questions');

    key('Enter');
    await flushPromises();
    expect(w.find('[data-test=drill-title]').text()).toBe('Drill · 1 of 2');
    key('a'); // wrong: the answer is B
    await flushPromises();
    expect(w.find('[data-test=feedback]').text()).toContain('Not quite.');
    expect(w.find('[data-test=feedback]').text()).toContain('Answer: two');
    key('c'); // ignored once picked
    key('Enter');
    await flushPromises();
    expect(w.find('[data-test=drill-title]').text()).toBe('Drill · 2 of 3');
    key('2');
    await flushPromises();
    expect(w.find('[data-test=quiz-continue]').text()).toBe('Continue');
    key('Enter');
    await flushPromises();
    expect(w.text()).toContain('Try again');
    const right = w.findAll('.option-item').findIndex((o) => o.text().includes('two'));
    key(String(right + 1));
    await flushPromises();
    expect(w.find('[data-test=quiz-continue]').text()).toBe('See results');
    key(' ');
    await flushPromises();

    expect(finishes).toEqual([
      { date: TODAY, results: { a: false, b: true }, correct: 1, total: 2 },
    ]);
    expect(w.find('[data-test=drill-title]').text()).toBe('Finished');
    expect(w.text()).toContain('Well done for finishing');
    expect(w.text()).toContain('1 word will come back tomorrow for another go.');
    expect(w.text()).toContain('+23 XP');
    expect(w.text()).toContain('3-day drill streak');
    expect(w.text()).toContain('students drilled today');
    expect(w.text()).toContain('back in 2 days');
  });

  it('shows the empty texts when the day has no words', async () => {
    screen = await mountScreen(WordDrillView, '/words/drill/2026-13-01', {
      user: USER,
      stores: { words: { today: TODAY, local: {} } },
      prepare: (bridge) => wordsCore(bridge, []),
    });
    await flushPromises();
    expect(screen.wrapper.find('[data-test=drill-empty]').text()).toContain('No words here yet');
    expect(screen.bridge.callsOf('words', 'wordsFor')[0]!.args.args).toEqual({
      date: '2026-13-01',
    });
    expect(screen.bridge.callsOf('words', 'refresh')).toHaveLength(1);
  });
});
