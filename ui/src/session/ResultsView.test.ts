import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { RouterView } from 'vue-router';
import type { BridgeDouble, HeldOperation } from '@/testing/bridgeDouble';
import { resetMirrors } from '@/bridge/mirror';
import { mountScreen, type Screen } from '@/testing/screen';
import { resetExamClient, submitSession, type LoadedSession } from '@/bridge/examClient';
import ResultsView from './ResultsView.vue';
import { SUBMITTED_AT, answered, loaded, mock298, score } from '@/testing/results';
import { question } from '@/testing/examCore';
import { resetTopicLabels } from './topicLabel';
import { drawResultCard } from '@/share/cards';
import type { PreparedPhoto } from '@/bridge/storiesClient';

// The test DOM has no canvas to draw on; the card itself is drawn and checked
// in the real web view by the end-to-end suite.
vi.mock('@/share/cards', () => ({ drawResultCard: vi.fn() }));
const CARD: PreparedPhoto = {
  blob: new Blob(['png'], { type: 'image/png' }),
  filename: 'proof.png',
  width: 1080,
  height: 1920,
  preview: 'blob:card',
  generated: true,
};

// Hooks for end-to-end tests: #results-screen (data-state loading | ready | empty),
// [data-test=review-row] per question (data-status correct | wrong | skipped, aria-expanded),
// [data-test=review-question] laid open under its row, with [data-test=review-stem],
// [data-test=review-your-answer], [data-test=review-correct-answer], [data-test=review-explain];
// [data-test=review-mistakes-only], [data-test=review-no-mistakes],
// [data-test=retry], [data-test=share-whatsapp], #explanation-panel.

const USER = {
  isLoggedIn: true,
  hasSetup: true,
  targetScore: 280,
  referralCode: 'AB 12',
};
const PROGRESS = { xp: 1125, level: 3, xpToNextLevel: 375, streak: 2, weakTopics: [] };

let screen: Screen;

interface Options {
  session?: LoadedSession | null;
  online?: boolean;
  progress?: Record<string, unknown>;
  user?: Record<string, unknown>;
  prepare?: (bridge: BridgeDouble) => void;
}

async function open(options: Options = {}): Promise<Screen> {
  screen = await mountScreen(ResultsView, '/exam/results/s1', {
    user: { ...USER, ...options.user },
    stores: {
      progress: { ...PROGRESS, ...options.progress },
      network: { isOnline: options.online ?? true },
    },
    prepare: (bridge) => {
      bridge.operation('forecast', 'estimate', () => ({
        ready: false,
        interval: 80,
        minAnswers: 30,
        total: null,
        subjects: [],
      }));
      bridge.operation('exam', 'loadResult', () =>
        options.session === undefined ? loaded() : options.session,
      );
      bridge.operation('exam', 'sessionXp', ({ correct, total }) => {
        const c = Number(correct);
        return 50 + 2 * c + (c === Number(total) && c >= 10 ? 30 : 0);
      });
      bridge.operation('exam', 'clearSession', () => null);
      bridge.operation('progress', 'refresh', () => null);
      bridge.operation('questions', 'topicLabels', () => ({
        physics: { optics: 'Light and Optical Instruments' },
      }));
      options.prepare?.(bridge);
    },
  });
  await flushPromises();
  return screen;
}

// Study proof is offered for a while after submit: the screen is judged an hour after
// the fixture's submit, whatever today's date is.
const HOUR = 3_600_000;
const SOON_AFTER = Date.parse(SUBMITTED_AT) + HOUR;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(SOON_AFTER);
  vi.mocked(drawResultCard).mockReset().mockResolvedValue(CARD);
  resetMirrors();
  resetExamClient();
  resetTopicLabels();
});

afterEach(() => {
  screen?.wrapper.unmount();
  vi.useRealTimers();
});

const w = () => screen.wrapper;
const text = (sel: string) => w().find(sel).text();
const calls = (target: string, op: string) => screen.bridge.callsOf(target, op);
const state = () => w().find('#results-screen').attributes('data-state');

describe('loading the results', () => {
  it('says it is loading until the session is in', async () => {
    screen = await mountScreen(ResultsView, '/exam/results/s1', {
      user: USER,
      stores: { progress: PROGRESS, network: { isOnline: true } },
      prepare: (bridge) => {
        bridge.heldOperation('exam', 'loadResult');
        bridge.operation('progress', 'refresh', () => null);
        bridge.operation('questions', 'topicLabels', () => ({}));
      },
    });
    await flushPromises();
    expect(state()).toBe('loading');
    expect(text('[data-test="results-loading"]')).toBe('Loading your results…');
    expect(calls('exam', 'loadResult')[0]!.args.args).toEqual({ sessionId: 's1' });
  });

  it('draws the score at once; XP and weak topics wait until the progress counts the session', async () => {
    let refresh!: HeldOperation;
    const weakTopics = [
      { subject: 'physics', topic: 'optics', pct: 20, attempted: 5, attempts: 5 },
    ];
    await open({
      session: loaded({
        subjects: ['physics'],
        questions: [question('p1', 'physics')],
        result: score([['physics', 1, 1]]),
      }),
      progress: { weakTopics: [] },
      prepare: (b) => (refresh = b.heldOperation('progress', 'refresh')),
    });
    expect(state()).toBe('ready');
    expect(w().find('[data-test="verdict"]').exists()).toBe(true);
    expect(w().find('[data-test="xp-banner"]').exists()).toBe(false);
    expect(w().find('[data-test="weak-topic"]').exists()).toBe(false);

    // The refreshed progress counts this session: level up, a new weak topic.
    screen.bridge.patchState('progress', { level: 4, xpToNextLevel: 300, weakTopics });
    refresh.resolve(null);
    await flushPromises();
    expect(text('[data-test="xp-level"]')).toBe('Level 4 · 300 XP to next level');
    expect(w().findAll('[data-test="weak-topic"]')).toHaveLength(1);
  });

  it.each([
    ['this window submitted', 's1', 'ready'],
    ['another window submitted', 's2', 'loading'],
  ])(
    'draws the score of a session %s (%s) without waiting for the stored row',
    async (_n, id, drawn) => {
      let stored!: HeldOperation;
      screen = await mountScreen(ResultsView, `/exam/results/${id}`, {
        user: USER,
        stores: { progress: PROGRESS, network: { isOnline: true } },
        prepare: async (bridge) => {
          // What the core answers a submit: scored, with its questions, without the row's extras.
          bridge.operation('exam', 'submit', () => loaded({ elapsed: null, xp: null, synced: 0 }));
          stored = bridge.heldOperation('exam', 'loadResult');
          bridge.operation('exam', 'sessionXp', () => 99);
          bridge.operation('progress', 'refresh', () => null);
          bridge.operation('questions', 'topicLabels', () => ({}));
          await submitSession();
        },
      });
      await flushPromises();
      expect(state()).toBe(drawn);
      // A score drawn from the submit asks for the stored row once it is painted.
      await vi.waitFor(() => expect(stored.waiting).toHaveLength(1));
      stored.resolve(loaded({ id }));
      await flushPromises();
      expect(state()).toBe('ready');
      // The stored row's XP, not one worked out again from the score.
      expect(text('[data-test="xp-earned"]')).toBe('+76 XP earned');
      expect(calls('exam', 'sessionXp')).toHaveLength(0);
    },
  );

  it.each([
    [
      'a failing load',
      (b: BridgeDouble) =>
        b.operation('exam', 'loadResult', () => {
          throw new Error('Database is not open');
        }),
      "Couldn't open these results.",
    ],
    [
      'a failing progress refresh with nothing loaded',
      (b: BridgeDouble) => {
        b.operation('exam', 'loadResult', () => null);
        b.operation('progress', 'refresh', () => {
          throw new Error('disk I/O error');
        });
      },
      "Couldn't open these results.",
    ],
    [
      'a session without a score',
      (b: BridgeDouble) => b.operation('exam', 'loadResult', () => loaded({ result: null })),
      'No exam results found.',
    ],
    [
      'no such session',
      (b: BridgeDouble) => b.operation('exam', 'loadResult', () => null),
      'No exam results found.',
    ],
  ])('shows %s with a way to practise', async (_name, prepare, message) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await open({ prepare });
    expect(state()).toBe('empty');
    expect(text('[data-test="results-message"]')).toBe(message);
    const link = w().find('[data-test="start-practice"]');
    expect(link.text()).toBe('Start a Practice');
    await link.trigger('click');
    await flushPromises();
    expect(screen.router.currentRoute.value.path).toBe('/practice');
    expect(logged.mock.calls.length > 0).toBe(message !== 'No exam results found.');
  });

  it('keeps showing a loaded session when only the progress refresh fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await open({
      prepare: (b) =>
        b.operation('progress', 'refresh', () => {
          throw new Error('busy');
        }),
    });
    expect(state()).toBe('ready');
    expect(text('[data-test="verdict"]')).toBe('Excellent Work!');
  });
});

describe('the route', () => {
  it('shows this screen for a results address, on the whole window without the tab bar', async () => {
    const Frame = defineComponent({ render: () => h(RouterView) });
    screen = await mountScreen(Frame, '/exam/results/s1', {
      user: USER,
      stores: { progress: PROGRESS, network: { isOnline: true } },
      prepare: (bridge) => {
        bridge.operation('exam', 'loadResult', () => mock298());
        bridge.operation('progress', 'refresh', () => null);
        bridge.operation('questions', 'topicLabels', () => ({}));
      },
    });
    await flushPromises();
    expect(screen.router.currentRoute.value.name).toBe('results');
    expect(w().find('#results-screen').attributes('data-state')).toBe('ready');
    expect(w().find('#main-layout').exists()).toBe(false);
    expect(w().find('nav[aria-label="Main"]').exists()).toBe(false);
  });
});

describe('the result', () => {
  it('of the 298 mock: out of 400, confetti, target chip, per-subject scores', async () => {
    await open({ session: mock298() });
    expect(text('[data-test="score"]')).toBe('298out of 400');
    expect(w().find('[data-medal]').attributes('data-medal')).toBe('confetti');
    expect(text('[data-test="verdict"]')).toBe('Excellent Work!');
    expect(text('[data-test="accuracy-chip"]')).toBe('74% correct · target 280');
    const rows = w().findAll('[data-test="subject-row"]');
    expect(rows.map((r) => r.find('.label').text())).toEqual([
      'English Language',
      'Mathematics',
      'Physics',
      'Chemistry',
    ]);
    expect(rows.map((r) => r.find('[data-test="subject-count"]').text())).toEqual([
      '45/60',
      '30/40',
      '20/40',
      '39/40',
    ]);
    expect(rows.map((r) => r.find('[data-test="subject-score"]').text())).toEqual([
      '(75/100)',
      '(75/100)',
      '(50/100)',
      '(98/100)',
    ]);
    expect(rows[3]!.find('[data-test="subject-percent"]').text()).toBe('98%');
    expect(text('[data-test="tile-correct"]')).toBe('134Correct');
    expect(text('[data-test="tile-wrong"]')).toBe('46Wrong');
    expect(text('[data-test="tile-skipped"]')).toBe('0Skipped');
    expect(text('[data-test="tile-time"]')).toBe('2h 0mTime Used');
  });

  it('of a mock without a target score has no target in its chip', async () => {
    await open({ session: mock298(), user: { targetScore: null } });
    expect(text('[data-test="accuracy-chip"]')).toBe('74% correct');
  });

  it.each([
    [13, 'confetti', 'Excellent Work!', '65% correct'],
    [9, 'barbell', "Keep Pushing — You're Improving!", '45% correct'],
    [16, 'trophy', 'Outstanding Performance!', '80% correct'],
  ])('of a practice with %i of 20: %s', async (correct, medal, verdict, chip) => {
    const { questions, answers } = answered('mathematics', correct, 20);
    await open({
      session: loaded({ questions, answers, result: score([['mathematics', correct, 20]]) }),
    });
    expect(text('[data-test="score"]')).toBe(`${correct}out of 20`);
    expect(w().find('[data-medal]').attributes('data-medal')).toBe(medal);
    expect(text('[data-test="verdict"]')).toBe(verdict);
    expect(text('[data-test="accuracy-chip"]')).toBe(chip);
    expect(w().find('[data-test="subject-score"]').exists()).toBe(false);
    expect(text('[data-test="tile-time"]')).toBe('12m 34sTime Used');
  });

  it('goes home to the dashboard in place of the results', async () => {
    await open();
    await w().find('[data-test="home"]').trigger('click');
    await flushPromises();
    expect(screen.router.currentRoute.value.name).toBe('dashboard');
  });
});

describe('the XP banner', () => {
  it.each([
    ['unconfirmed and offline', 0, false, true],
    ['unconfirmed and online', 0, true, false],
    ['refused and offline', -1, false, true],
    ['confirmed and offline', 1, false, false],
  ])('%s', async (_name, synced, online, note) => {
    await open({ session: loaded({ synced }), online });
    expect(text('[data-test="xp-earned"]')).toBe('+76 XP earned');
    expect(text('[data-test="xp-level"]')).toBe(
      'Level 3 · 375 XP to next level' + (note ? " · confirmed when you're back online" : ''),
    );
    expect(w().find('[data-test="xp-bar"] .progress-fill').attributes('style')).toContain(
      'width: 25%',
    );
  });

  it('works the XP out from the score when the row kept none', async () => {
    await open({ session: loaded({ xp: null }) });
    expect(calls('exam', 'sessionXp')[0]!.args.args).toEqual({ correct: 13, total: 20 });
    expect(text('[data-test="xp-earned"]')).toBe('+76 XP earned');
  });
});

describe('weak topics of the session', () => {
  const weakTopics = [
    { subject: 'biology', topic: 'ecology', pct: 10, attempted: 5, attempts: 5 },
    { subject: 'physics', topic: 'optics', pct: 20, attempted: 5, attempts: 5 },
    { subject: 'physics', topic: 'waves-sound', pct: 40, attempted: 6, attempts: 6 },
  ];

  it('lists those of the subjects met and drills them through the exam screen', async () => {
    const qs = [question('p1', 'physics'), question('p2', 'physics')];
    await open({
      session: loaded({ subjects: ['physics'], questions: qs, result: score([['physics', 1, 2]]) }),
      progress: { weakTopics },
    });
    const rows = w().findAll('[data-test="weak-topic"]');
    expect(rows.map((r) => r.text())).toEqual([
      'Light and Optical InstrumentsPhysics20%',
      'Waves SoundPhysics40%',
    ]);
    await w().find('[data-test="drill"]').trigger('click');
    await flushPromises();
    const to = screen.router.currentRoute.value;
    expect(to.path).toBe('/exam/weak-areas');
    expect(JSON.parse(String(to.query.topics))).toEqual([
      { subject: 'physics', topic: 'optics' },
      { subject: 'physics', topic: 'waves-sound' },
    ]);
  });

  it('are left out when none belongs to the session', async () => {
    await open({
      session: loaded({ questions: [question('c1', 'chemistry')] }),
      progress: { weakTopics },
    });
    expect(w().find('[data-test="weak-topics"]').exists()).toBe(false);
  });
});

describe('question review', () => {
  function reviewed() {
    const qs = [
      question('q1', 'physics', { topic: 'optics', explanation: 'Light bends.', correctIndex: 2 }),
      question('q2', 'physics', {
        topic: 'fluid-pressure',
        passage: 'A tank holds water.',
        imagePath: '/images/tank.png',
      }),
      question('q3', 'chemistry'),
    ];
    return loaded({
      subjects: ['physics', 'chemistry'],
      questions: qs,
      answers: { q1: 2, q2: 0 },
      result: score(
        [
          ['physics', 1, 2],
          ['chemistry', 0, 1],
        ],
        { wrong: 1, unanswered: 1 },
      ),
    });
  }

  /** Opens the results of `reviewed()`; the review is drawn the frame after the score. */
  async function openReviewed() {
    await open({ session: reviewed() });
    await vi.waitFor(() => expect(w().find('[data-test="review-row"]').exists()).toBe(true));
  }

  it('shows one row per question with its number, subject, topic and mark', async () => {
    await openReviewed();
    const rows = w().findAll('[data-test="review-row"]');
    expect(rows.map((r) => r.attributes('data-status'))).toEqual(['correct', 'wrong', 'skipped']);
    expect(rows.map((r) => r.text())).toEqual([
      '1Physics · Light and Optical Instruments',
      '2Physics · Fluid Pressure',
      '3Chemistry',
    ]);
    expect(rows.every((r) => r.element.tagName === 'BUTTON')).toBe(true);
  });

  const row = (n: number) => w().findAll('[data-test="review-row"]')[n]!;
  async function explain(n: number) {
    if (row(n).attributes('aria-expanded') !== 'true') await row(n).trigger('click');
    const button = w()
      .findAll('[data-test="review-item"]')
      [n]!.find('[data-test="review-explain"]');
    await button.trigger('click');
    await flushPromises();
    return button;
  }

  it('lays a wrong answer open whole: diagram, passage, stem, options, yours and the right one', async () => {
    await openReviewed();
    expect(w().find('[data-test="review-question"]').exists()).toBe(false);
    await row(1).trigger('click');
    expect(row(1).attributes('aria-expanded')).toBe('true');
    const q = w().find('[data-test="review-question"]');
    expect(q.attributes('id')).toBe(row(1).attributes('aria-controls'));
    expect(q.find('img').attributes('alt')).toBe('Question 2 diagram');
    expect(q.find('.passage').text()).toBe('A tank holds water.');
    // it scrolls in its own box: the keyboard must reach it
    expect(q.find('.passage').attributes('tabindex')).toBe('0');
    expect(q.find('[data-test="review-stem"]').text()).toBe('Question q2?');
    expect(q.findAll('.option-item').map((o) => o.text())).toEqual([
      'Aone',
      'Btwo',
      'Cthree',
      'Dfour',
    ]);
    // chose A, B is right
    const yours = q.find('[data-test="review-your-answer"]');
    expect(yours.text()).toBe('Your answer');
    expect(q.find('[data-test="option-A"]').attributes('aria-describedby')).toBe(
      yours.attributes('id'),
    );
    expect(q.find('[data-test="option-A"]').classes()).toContain('wrong');
    const right = q.find('[data-test="review-correct-answer"]');
    expect(right.text()).toBe('Correct answer');
    expect(q.find('[data-test="option-B"]').attributes('aria-describedby')).toBe(
      right.attributes('id'),
    );
    await row(1).trigger('click');
    expect(w().find('[data-test="review-question"]').exists()).toBe(false);
  });

  it.each([
    [0, 'Your answer · Correct', false],
    [2, 'Correct answer', true],
  ])('names row %i\'s tags "%s"; skipped said: %s', async (n, tag, skipped) => {
    await openReviewed();
    await row(n).trigger('click');
    const q = w().find('[data-test="review-question"]');
    expect(q.findAll('.tag').map((t) => t.text())).toEqual([tag]);
    expect(q.find('[data-test="review-skipped"]').exists()).toBe(skipped);
  });

  it('filters to the mistakes, wrong and skipped, keeping their numbers', async () => {
    await openReviewed();
    const filter = w().find('[data-test="review-mistakes-only"]');
    expect(filter.text()).toBe('Mistakes only (2)');
    expect(filter.attributes('aria-pressed')).toBe('false');
    await filter.trigger('click');
    expect(filter.attributes('aria-pressed')).toBe('true');
    const rows = w().findAll('[data-test="review-row"]');
    expect(rows.map((r) => r.attributes('data-status'))).toEqual(['wrong', 'skipped']);
    expect(rows.map((r) => r.find('.number').text())).toEqual(['2', '3']);
    await filter.trigger('click');
    expect(w().findAll('[data-test="review-row"]')).toHaveLength(3);
  });

  it('says so when there is no mistake to filter to', async () => {
    const qs = [question('r1', 'physics'), question('r2', 'physics')];
    await open({
      session: loaded({
        questions: qs,
        answers: { r1: 1, r2: 1 },
        result: score([['physics', 2, 2]]),
      }),
    });
    await vi.waitFor(() => expect(w().find('[data-test="review-row"]').exists()).toBe(true));
    await w().find('[data-test="review-mistakes-only"]').trigger('click');
    expect(text('[data-test="review-no-mistakes"]')).toBe(
      'No mistakes to review: every question was answered right.',
    );
  });

  it('opens the explanation over a backdrop; the backdrop closes it', async () => {
    await openReviewed();
    expect(w().find('#explanation-panel').exists()).toBe(false);
    await explain(0);
    expect(w().find('#explanation-panel').exists()).toBe(true);
    expect(text('[data-test="explanation-correct"]')).toBe('Correct: C. three');
    expect(text('[data-test="explanation-text"]')).toBe('Light bends.');
    expect(document.activeElement?.getAttribute('data-test')).toBe('explanation-close');
    expect(w().find('.column').attributes('inert')).toBeDefined();
    await w().find('[data-test="review-backdrop"]').trigger('click');
    await flushPromises();
    expect(w().find('[data-test="review-backdrop"]').exists()).toBe(false);
    expect(w().find('#explanation-panel').exists()).toBe(false);
    expect(w().find('.column').attributes('inert')).toBeUndefined();
  });

  it('closes with Escape or the panel close, and gives the keyboard back to its button', async () => {
    await openReviewed();
    const button = await explain(1);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await flushPromises();
    expect(w().find('#explanation-panel').exists()).toBe(false);
    expect(document.activeElement).toBe(button.element);

    await explain(2);
    expect(text('[data-test="explanation-correct"]')).toBe('Correct: B. two');
    await w().find('[data-test="explanation-close"]').trigger('click');
    await flushPromises();
    expect(w().find('#explanation-panel').exists()).toBe(false);
  });
});

describe('retry', () => {
  it.each([
    ['a mock', mock298(), 'New Mock Exam', '/exam/mock'],
    [
      'a one-subject practice',
      loaded({ subjects: ['physics'] }),
      'Practise Again',
      '/exam/practice?subject=physics',
    ],
    ['a weak-area drill', loaded({ type: 'weak-areas' }), 'Practise Again', '/practice'],
  ])('after %s clears the session first and starts again', async (_n, session, label, path) => {
    let routeAtClear = '';
    await open({
      session,
      prepare: (b) =>
        b.operation('exam', 'clearSession', () => {
          routeAtClear = String(screen.router.currentRoute.value.name);
          return null;
        }),
    });
    const retry = w().find('[data-test="retry"]');
    expect(retry.text()).toBe(label);
    await retry.trigger('click');
    await flushPromises();
    expect(routeAtClear).toBe('results');
    expect(screen.router.currentRoute.value.fullPath).toBe(path);
  });

  it('links to the study plan', async () => {
    await open();
    const plan = w().find('[data-test="study-plan"]');
    expect(plan.text()).toBe('Study Plan');
    expect(plan.attributes('href')).toBe('/plan');
  });
});

describe('sharing', () => {
  const buttonTexts = () =>
    w()
      .findAll('button')
      .map((b) => b.text());

  it('is not offered for a session without a correct answer', async () => {
    await open({ session: loaded({ result: score([['mathematics', 0, 20]]) }) });
    expect(w().find('[data-test="share-whatsapp"]').exists()).toBe(false);
    expect(buttonTexts()).not.toContain('Study Proof');
  });

  it('sends the share text with the brag link to WhatsApp, busy until it is handed over', async () => {
    const opened: string[] = [];
    let release: () => void = () => {};
    await open({
      session: loaded({ subjects: ['mathematics'] }),
      prepare: (b) =>
        b.command('plugin:shell|open', ({ path }) => {
          opened.push(String(path));
          return new Promise<null>((resolve) => (release = () => resolve(null)));
        }),
    });
    const share = w().find('[data-test="share-whatsapp"]');
    expect(share.text()).toBe('Share on WhatsApp');
    await share.trigger('click');
    await flushPromises();
    expect(share.text()).toBe('Making your card…');
    expect(share.attributes('disabled')).toBeDefined();
    await share.trigger('click');
    release();
    await flushPromises();
    expect(share.text()).toBe('Share on WhatsApp');
    expect(opened).toHaveLength(1);
    const url = new URL(opened[0]!);
    expect(url.origin).toBe('https://wa.me');
    expect(url.searchParams.get('text')).toMatch(
      /^13\/20 \(65%\) in Maths JAMB practice on Kestrel 💪 · 2-day streak 🔥\nPractise with me for free: .*\/\?ref=AB%2012$/,
    );
  });

  it("opens the study proof composer with the session's card, subject and numbers", async () => {
    const prefills: unknown[] = [];
    await open({
      session: loaded({ subjects: ['mathematics'], label: 'Algebra' }),
      prepare: (b) =>
        b.operation('stories', 'openComposer', ({ prefill }) => {
          prefills.push(prefill);
          return null;
        }),
    });
    const proof = w().find('[data-test="study-proof"]');
    expect(proof.text()).toBe('Study Proof');
    await proof.trigger('click');
    await flushPromises();
    expect(drawResultCard).toHaveBeenCalledWith(
      expect.objectContaining({
        type: 'practice',
        correct: 13,
        total: 20,
        accuracy: 65,
        label: 'Algebra',
        streak: 2,
        subjectOrder: ['mathematics'],
      }),
    );
    expect(prefills).toEqual([
      {
        caption: '',
        subject: 'mathematics',
        stats: { questions: 20, accuracy: 65 },
        hasPhoto: true,
      },
    ]);
  });

  it.each([
    ['an hour after submit', true, HOUR],
    ['three days after submit', false, 72 * HOUR],
  ])('study proof %s is offered: %s', async (_when, offered, after) => {
    vi.setSystemTime(Date.parse(SUBMITTED_AT) + after);
    await open();
    expect(w().find('[data-test="study-proof"]').exists()).toBe(offered);
  });

  it('opens the composer empty when the card cannot be drawn', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(drawResultCard).mockRejectedValue(new Error('Could not create your score card.'));
    const prefills: unknown[] = [];
    await open({
      prepare: (b) =>
        b.operation('stories', 'openComposer', ({ prefill }) => {
          prefills.push(prefill);
          return null;
        }),
    });
    await w().find('[data-test="study-proof"]').trigger('click');
    await flushPromises();
    expect(logged).toHaveBeenCalledWith('[share] could not make card', expect.any(Error));
    expect(prefills).toEqual([null]);
    expect(w().find('[data-test="study-proof"]').text()).toBe('Study Proof');
  });

  it('sends the text alone when the card cannot be drawn', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(drawResultCard).mockRejectedValue(new Error('Could not create your score card.'));
    const opened: string[] = [];
    await open({
      session: mock298(),
      prepare: (b) =>
        b.command('plugin:shell|open', ({ path }) => {
          opened.push(String(path));
          return null;
        }),
    });
    await w().find('[data-test="share-whatsapp"]').trigger('click');
    await flushPromises();
    expect(opened).toHaveLength(1);
    expect(new URL(opened[0]!).searchParams.get('text')).toMatch(
      /^I just scored 298\/400 in a full JAMB mock on Kestrel 🔥 Target cleared! 😤\n/,
    );
  });

  it('fails quietly: logged, and the button can be pressed again', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await open({
      prepare: (b) =>
        b.command('plugin:shell|open', () => {
          throw 'no browser';
        }),
    });
    const share = w().find('[data-test="share-whatsapp"]');
    await share.trigger('click');
    await flushPromises();
    expect(logged).toHaveBeenCalledWith('[share] whatsapp', expect.any(Error));
    expect(share.text()).toBe('Share on WhatsApp');
    expect(share.attributes('disabled')).toBeUndefined();
  });
});
