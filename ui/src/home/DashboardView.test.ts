import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import { closeDialog, openDialog } from '@/shell/dialog';
import { mountScreen, type Screen } from '@/testing/screen';
import DashboardView from './DashboardView.vue';

// Hooks for end-to-end tests: #dashboard-screen; [data-test=plan-kicker],
// [data-test=plan-headline], [data-test=plan-step-{words|practice|mock}],
// [data-test=plan-action-{key}], [data-test=resume-banner], [data-test=resume-counts],
// [data-test=resume-open], [data-test=resume-discard], [data-test=ranking],
// [data-test=ranking-empty], [data-test=score-trend], [data-test=proof-avatar].

const USER = {
  isLoggedIn: true,
  hasSetup: true,
  userId: 'u1',
  subjects: ['english', 'physics'],
  profile: { name: 'Ada Obi' },
  examDate: '2027-05-01',
  daysToExam: 137,
  targetScore: 280,
};

const NOT_READY = {
  ready: false,
  interval: 80,
  minAnswers: 30,
  total: null,
  subjects: [
    { subject: 'english', answers: 0, answersNeeded: 30, score: null },
    { subject: 'physics', answers: 7, answersNeeded: 23, score: null },
  ],
};

let screen: Screen | null = null;
afterEach(() => {
  screen?.wrapper.unmount();
  screen = null;
  resetMirrors();
  vi.useRealTimers();
});

interface Setup {
  network?: Record<string, unknown>;
  progress?: Record<string, unknown>;
  active?: unknown;
  board?: unknown;
  stories?: Record<string, unknown>;
  history?: unknown[];
}

async function open(setup: Setup = {}) {
  const stores: Record<string, Record<string, unknown>> = {
    network: setup.network ?? { isOnline: true },
    progress: setup.progress ?? {},
    words: { today: '2026-12-15', todayStatus: 'new', todayWords: [], results: {}, local: {} },
  };
  if (setup.stories) stores.stories = setup.stories;
  screen = await mountScreen(DashboardView, '/home', {
    user: USER,
    stores,
    prepare: (bridge) => {
      bridge.operation('progress', 'refresh', () => null);
      bridge.operation('words', 'load', () => null);
      bridge.operation('questions', 'topicLabels', () => ({}));
      bridge.operation('exam', 'activeSummary', () => setup.active ?? null);
      bridge.operation('exam', 'abandon', () => null);
      bridge.operation('forecast', 'estimate', () => NOT_READY);
      bridge.operation('exam', 'history', () => setup.history ?? []);
      bridge.operation('leaderboard', 'board', () => ({
        leaderboard: setup.board ?? [],
        my_rank: null,
      }));
    },
  });
  await flushPromises();
  return screen;
}

describe('dashboard', () => {
  it('greets a new student by name and starts them with two small steps', async () => {
    const s = await open();
    const text = s.wrapper.text();
    expect(s.wrapper.find('[data-test=dashboard-name]').text()).toBe('Ada Obi');
    expect(text).toContain('137');
    expect(s.wrapper.find('[data-test=plan-kicker]').text()).toBe('Start here');
    expect(s.wrapper.find('[data-test=plan-headline]').text()).toBe('Two small steps to begin');
    expect(s.wrapper.find('[data-test=plan-step-mock]').exists()).toBe(false);
    expect(s.wrapper.find('[data-test=plan-action-words]').text()).toContain('Learn the words');
    expect(s.bridge.callsOf('progress', 'refresh')).toHaveLength(1);
    // The words area's own card is the way to the word list.
    expect(s.wrapper.find('a[href="/words"]').exists()).toBe(true);
  });

  it('shows the unfinished exam and discards it only when the student confirms', async () => {
    const startedAt = new Date(Date.now() - (117 * 60 + 10) * 1000).toISOString();
    const s = await open({
      active: { id: 's1', type: 'mock', startedAt, timeLimit: 7200, total: 20, answered: 3 },
    });
    const banner = () => s.wrapper.find('[data-test=resume-banner]');
    expect(banner().text()).toContain('Unfinished mock exam');
    expect(s.wrapper.find('[data-test=resume-counts]').text()).toBe('3/20 answered · 3 min left');
    expect(s.wrapper.find('[data-test=resume-open]').attributes('href')).toBe(
      '/exam/mock?resume=1',
    );

    await s.wrapper.find('[data-test=resume-discard]').trigger('click');
    expect(openDialog.value?.title).toBe('Discard this exam?');
    expect(openDialog.value?.message).toBe("You've answered 3 of 20. Your answers will be lost.");
    expect(openDialog.value?.danger).toBe(true);
    closeDialog(false);
    await flushPromises();
    expect(s.bridge.callsOf('exam', 'abandon')).toHaveLength(0);
    expect(banner().exists()).toBe(true);

    await s.wrapper.find('[data-test=resume-discard]').trigger('click');
    closeDialog(true);
    await flushPromises();
    expect(s.bridge.callsOf('exam', 'abandon')).toHaveLength(1);
    expect(banner().exists()).toBe(false);
  });

  it('names the practice done today and leaves the weak-spot drill to a drill', async () => {
    // The core dates the rows and says which day is today: the words store's day.
    const row = (
      type: string,
      subjects: string[],
      day: string,
      correct: number,
      total: number,
    ) => ({
      id: `${type}-${day}`,
      type,
      subjects,
      submitted_at: `${day}T09:00:00.000Z`,
      study_date: day,
      correct,
      total,
      score400: 0,
      xp: 50,
      synced: 0,
      label: null,
    });
    const progress = {
      today: '2026-12-15',
      totalSessionsCompleted: 2,
      subjectStats: {
        english: { attempted: 0, correct: 0 },
        mathematics: { attempted: 20, correct: 6 },
      },
      weakTopics: [
        { subject: 'mathematics', topic: 'algebra', attempted: 10, correct: 2, pct: 20 },
      ],
    };
    const s = await open({
      progress,
      history: [
        row('practice', ['mathematics'], '2026-12-15', 6, 20),
        // yesterday's drill does not count today
        row('weak-areas', ['mathematics'], '2026-12-14', 5, 8),
      ],
    });
    const step = s.wrapper.find('[data-test=plan-step-practice]').text();
    expect(step).toContain('Practise Mathematics');
    expect(step).toContain('Done · 6/20');
    expect(step).not.toContain('English');
    expect(step).not.toContain('weak spot');
  });

  it('moves the time left on with the 30-second clock', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    const startedAt = new Date(Date.now() - 118 * 60_000).toISOString();
    const s = await open({
      active: { id: 's1', type: 'practice', startedAt, timeLimit: 7200, total: 10, answered: 0 },
    });
    const counts = () => s.wrapper.find('[data-test=resume-counts]').text();
    expect(counts()).toBe('0/10 answered · 2 min left');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(counts()).toBe('0/10 answered · 1 min left');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(counts()).toBe("0/10 answered · time's up — open to submit");
  });

  it('shows the top three and the student ranked 12th as "You"', async () => {
    const row = (rank: number, name: string, is_me = false) => ({ rank, name, xp: 1500, is_me });
    const s = await open({
      board: [
        row(1, 'Tolu A.'),
        row(2, 'Ife B.'),
        row(3, 'Sam C.'),
        row(4, 'Dayo D.'),
        row(12, 'Ada O.', true),
      ],
    });
    const rows = s.wrapper.findAll('[data-test=ranking] li').map((li) => li.text());
    expect(rows).toHaveLength(4);
    expect(rows[3]).toContain('You');
    expect(rows[3]).toContain('1,500 XP');
  });

  it('asks nothing of the server offline and says why there is no ranking', async () => {
    const s = await open({ network: { isOnline: false } });
    expect(s.bridge.callsOf('leaderboard', 'board')).toHaveLength(0);
    expect(s.wrapper.find('[data-test=ranking-empty]').text()).toBe(
      "Connect to the internet to see this week's ranking.",
    );
  });

  it.each([
    [1, false],
    [2, true],
  ])('draws the score trend from %i scored sessions: %s', async (n, shown) => {
    const weeklyScores = Array.from({ length: n }, (_, i) => ({
      date: '2026-12-14',
      score: 5,
      total: 10,
      sessionId: `s${i}`,
      type: 'practice',
    }));
    const s = await open({ progress: { weeklyScores, totalSessionsCompleted: n } });
    expect(s.wrapper.find('[data-test=score-trend]').exists()).toBe(shown);
  });

  it('draws the study-proof avatar only once the stories store has the student group', async () => {
    expect((await open()).wrapper.find('[data-test=proof-avatar]').exists()).toBe(false);
    screen?.wrapper.unmount();
    resetMirrors();
    const s = await open({
      stories: {
        loaded: true,
        hasPending: false,
        groups: [
          {
            user: { key: 'u1', name: 'Ada O.', initials: 'AO', is_me: true },
            stories: [{ id: 's1' }, { id: 's2' }],
          },
        ],
      },
    });
    const avatar = s.wrapper.find('[data-test=proof-avatar] button');
    expect(avatar.text()).toBe('AO');
    expect(avatar.attributes('aria-label')).toBe('View your study proof');
    expect(avatar.classes()).toContain('live');
  });
});
