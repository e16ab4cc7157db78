import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import { mountScreen, type Screen } from '@/testing/screen';
import WordsView from './WordsView.vue';

// Hooks for end-to-end tests: #words-screen; [data-test=drill-card-open],
// [data-test=practise-my-words], [data-test=filter-{all|due|new|growing|strong|mastered}],
// [data-test=word-row], [data-test=word-sheet].

const TODAY = '2026-12-15';
const USER = { isLoggedIn: true, hasSetup: true, subjects: ['english'] };

function listed(id: string, box: number, due: string, key: string, synonyms: string[] = []) {
  return {
    id,
    word: id,
    pos: 'adjective',
    meaning: `meaning of ${id}`,
    synonyms,
    box,
    due_on: due,
    correct: 2,
    wrong: 1,
    learned_on: '2026-12-01',
    mastery: { key, label: key, tone: 'gold' },
  };
}

let screen: Screen | null = null;
afterEach(() => {
  screen?.wrapper.unmount();
  screen = null;
  resetMirrors();
});

describe('words screen', () => {
  it('filters the word bank by level, due day and search text', async () => {
    screen = await mountScreen(WordsView, '/words', {
      user: USER,
      stores: {
        words: {
          today: TODAY,
          todayStatus: 'done',
          learnedCount: 4,
          dueCount: 1,
          drillStreak: 2,
          catchUp: [{ date: '2026-12-13', words: ['brisk', 'candid'] }],
          results: { [TODAY]: { correct: 8, total: 10 } },
          local: {},
        },
      },
      prepare: (bridge) => {
        bridge.operation('words', 'load', () => null);
        bridge.operation('words', 'refresh', () => null);
        bridge.operation('words', 'myWords', () =>
          JSON.stringify([
            listed('abundant', 1, '2026-12-15', 'new', ['plentiful']),
            listed('brisk', 3, '2026-12-16', 'growing'),
            listed('candid', 4, '2026-12-30', 'strong'),
            listed('dense', 6, '2027-01-20', 'mastered'),
          ]),
        );
      },
    });
    await flushPromises();
    const w = screen.wrapper;
    const rows = () => w.findAll('[data-test=word-row]').map((r) => r.text());
    expect(w.text()).toContain('8/10 first try. Five new words tomorrow.');
    expect(w.text()).toContain('1 due for review — keep them fresh');
    expect(w.text()).toContain('13 Dec');
    expect(rows()).toHaveLength(4);
    expect(rows()[0]).toContain('review now');
    expect(rows()[1]).toContain('tomorrow');
    expect(rows()[2]).toContain('in 15 days');

    await w.find('[data-test=filter-due]').trigger('click');
    expect(rows()).toHaveLength(1);
    await w.find('[data-test=filter-mastered]').trigger('click');
    expect(rows()[0]).toContain('dense');
    await w.find('[data-test=filter-all]').trigger('click');
    await w.find('input[type=search]').setValue('  PLENTI ');
    expect(rows()).toHaveLength(1);
    await w.find('input[type=search]').setValue('zzz');
    expect(w.text()).toContain('No words match.');
  });
});
