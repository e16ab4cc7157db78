import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, watch } from 'vue';
import { RouterView } from 'vue-router';
import type { BridgeDouble, HeldOperation } from '@/testing/bridgeDouble';
import { refreshMirror, resetMirrors } from '@/bridge/mirror';
import AppDialog from '@/shell/components/AppDialog.vue';
import ToastHost from '@/shell/components/ToastHost.vue';
import { closeDialog, confirmDialog, openDialog } from '@/shell/dialog';
import { currentToast, hideToast } from '@/shell/toast';
import { mountScreen, type Screen } from '@/testing/screen';
import { resetExamClient } from '@/bridge/examClient';
import { FakeExamCore, question, questions } from '@/testing/examCore';
import { resetTopicLabels } from './topicLabel';

// Hooks for end-to-end tests: #exam-screen; options [data-test=option-A] …; navigator
// bubbles [data-test=navigator-bubble] titled "Question {n}", subject tabs
// [data-test=navigator-tab-{subject}]; buttons "Prev", "Next", "Submit Exam",
// "Submit Exam Early" in the pinned bar, with the practice [data-test=verdict]
// (data-verdict right|wrong); a mock's [data-test=subject-tab-{subject}]; chips
// [data-test=chip-year|chip-topic|chip-difficulty]; [data-test=calculator];
// [data-test=exam-error], [data-test=leave-dialog], [data-test=toast].

/** The app's frame as far as this screen needs it: routed screen, dialog and toast. */
const Frame = defineComponent({
  render: () => [h(RouterView), h(AppDialog), h(ToastHost)],
});

let screen: Screen;
let fake: FakeExamCore;

async function open(
  path: string,
  options: {
    subjects?: string[];
    weakTopics?: unknown[];
    prepare?: (fake: FakeExamCore, bridge: BridgeDouble) => void;
  } = {},
): Promise<Screen> {
  screen = await mountScreen(Frame, path, {
    user: { isLoggedIn: true, hasSetup: true, subjects: options.subjects ?? ['english'] },
    stores: { progress: { weakTopics: options.weakTopics ?? [] } },
    prepare: (bridge) => {
      fake = new FakeExamCore(bridge);
      options.prepare?.(fake, bridge);
    },
  });
  await flushPromises();
  return screen;
}

beforeEach(() => {
  resetMirrors();
  resetExamClient();
  resetTopicLabels();
});

afterEach(() => {
  screen?.wrapper.unmount();
  closeDialog(false);
  hideToast();
  vi.useRealTimers();
});

const w = () => screen.wrapper;
const text = (sel: string) => w().find(sel).text();
const calls = (target: string, op: string) => screen.bridge.callsOf(target, op);
const lastArgs = (target: string, op: string) =>
  calls(target, op).at(-1)?.args.args as Record<string, unknown>;
const explanation = () => w().find('#exam-screen').attributes('data-explanation');
const buttonByText = (label: string) =>
  w()
    .findAll('button')
    .find((b) => b.text() === label);

async function press(key: string, target: EventTarget = document.body) {
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  await flushPromises();
}

describe('entering the exam screen', () => {
  it.each([
    ['/exam/challenge', '', "Couldn't start the exam", 'Unknown exam type.'],
    ['/exam/quiz', '', "Couldn't start the exam", 'Unknown exam type.'],
    ['/exam/constructor', '', "Couldn't start the exam", 'Unknown exam type.'],
    ['/exam/toString', '', "Couldn't start the exam", 'Unknown exam type.'],
    ['/exam/mock?resume=1', '', "Couldn't start the exam", 'That exam is no longer available.'],
    [
      '/exam/weak-areas',
      '',
      'No questions here yet',
      'Answer a few practice questions first so we can find your weak topics.',
    ],
    ['/exam/practice', 'empty', 'No questions here yet', 'No questions match those filters yet.'],
    [
      '/exam/mock',
      'empty',
      'No questions here yet',
      'Your questions are still downloading. Try again in a moment.',
    ],
    [
      '/exam/weak-areas?topics=[{"subject":"physics","topic":"optics"}]',
      'empty',
      'No questions here yet',
      'No questions found for those topics.',
    ],
    ['/exam/mock', 'broken', "Couldn't start the exam", 'Database is not open'],
    [
      '/exam/mock',
      'silent',
      "Couldn't start the exam",
      'Could not load questions. Please try again.',
    ],
  ])('%s (%s) shows "%s" with "%s"', async (path, bank, title, message) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await open(path, {
      prepare: (f, bridge) => {
        if (bank === 'empty') f.bank = [];
        if (bank === 'broken' || bank === 'silent') {
          bridge.operation('exam', 'startMock', () => {
            throw new Error(bank === 'broken' ? 'Database is not open' : '');
          });
        }
      },
    });
    expect(text('[data-test="exam-error"] h1')).toBe(title);
    expect(text('[data-test="exam-error-message"]')).toBe(message);
    // Only failures without a code of their own are logged.
    expect(logged.mock.calls.some((c) => c[0] === '[exam] could not start')).toBe(
      bank === 'broken' || bank === 'silent',
    );
  });

  it('has the core start a mock, sending no questions, and shows its title and countdown', async () => {
    await open('/exam/mock', { subjects: ['physics', 'english', 'chemistry', 'biology'] });
    expect(calls('exam', 'startMock').map((c) => c.args.args)).toEqual([{}]);
    expect(fake.session).toMatchObject({
      type: 'mock',
      subjects: ['english', 'physics', 'chemistry', 'biology'],
    });
    expect(text('.title')).toBe('UTME Mock Exam');
    expect(text('[data-test="exam-timer"]')).toBe('2:00:00');
  });

  it.each([
    ['limit=100', { limit: 100 }],
    ['limit=0', { limit: 0 }],
    ['limit=-3', { limit: -3 }],
    ['limit=abc', {}],
    ['limit=2.5', {}],
    ['limit=10', { limit: 10 }],
    ['', {}],
  ])('practice with %s passes the limit %j for the core to bound', async (query, limit) => {
    await open(`/exam/practice?subject=mathematics&${query}`);
    expect(lastArgs('exam', 'startPractice')).toEqual({ subject: 'mathematics', ...limit });
  });

  it('passes the practice filters on and titles the session by its topic', async () => {
    await open('/exam/practice?subject=mathematics&topic=algebra&year=2019&difficulty=hard');
    expect(lastArgs('exam', 'startPractice')).toEqual({
      subject: 'mathematics',
      topic: 'algebra',
      year: 2019,
      difficulty: 'hard',
    });
    expect(text('.title')).toBe('Algebra');
    expect(w().find('.untimed').exists()).toBe(true);
  });

  it('leaves the choice of weak topics to the core when the topics query is not JSON', async () => {
    const weak = ['a', 'b', 'c', 'd', 'e'].map((t) => ({ subject: 'physics', topic: t, pct: 10 }));
    await open('/exam/weak-areas?topics=not-json', {
      weakTopics: weak,
      prepare: (f) => {
        f.bank = [
          question('p1', 'physics'),
          question('c1', 'chemistry'),
          question('p2', 'physics'),
        ];
      },
    });
    expect(lastArgs('exam', 'startWeakAreaDrill')).toEqual({});
    expect(text('.title')).toBe('Weak Area Drill');
    expect(text('[data-test="exam-timer"]')).toBe('20:00');
    expect(text('[data-test="position"]')).toBe('1 / 2 · Physics');
  });

  it('keeps at most six well-formed topics from the query', async () => {
    const topics = [
      { subject: 'physics', topic: '' },
      ...Array.from({ length: 8 }, (_, i) => ({ subject: 'physics', topic: `t${i}` })),
    ];
    await open(`/exam/weak-areas?topics=${encodeURIComponent(JSON.stringify(topics))}`);
    expect(lastArgs('exam', 'startWeakAreaDrill')).toEqual({
      topics: topics.slice(1, 7),
    });
  });

  it('resumes the unfinished session where it was left', async () => {
    await open('/exam/mock?resume=1', {
      prepare: (f) =>
        f.storeActive(questions(5), { currentIndex: 3, answers: { 'mathematics-1': 0 } }),
    });
    expect(calls('exam', 'startMock')).toHaveLength(0);
    expect(text('[data-test="question"] .body')).toBe('Question mathematics-4?');
    expect(text('[data-test="position"]')).toBe('4 / 5');
  });

  it('submits a resumed session whose time ran out, and moves to its results', async () => {
    let submit: HeldOperation | null = null;
    const toasts: string[] = [];
    const stop = watch(currentToast, (t) => t && toasts.push(t.message), { flush: 'sync' });
    await open('/exam/mock?resume=1', {
      prepare: (f, bridge) => {
        f.storeActive(questions(5), {
          startedAt: new Date(Date.now() - 3 * 3600_000).toISOString(),
        });
        submit = bridge.heldOperation('exam', 'submit');
      },
    });
    expect(text('[data-test="toast"]')).toBe('Time ran out while you were away. Submitting…');
    // The session is not shown meanwhile: no countdown expires before the notice.
    expect(w().find('[data-test="exam-timer"]').exists()).toBe(false);
    expect(w().find('[data-test="exam-loading"]').exists()).toBe(true);
    expect(submit!.waiting).toHaveLength(1);
    submit!.resolve(null);
    await flushPromises();
    expect(screen.router.currentRoute.value.fullPath).toBe('/exam/results/stored-1');
    // The countdown, already at zero, asks for no second submit.
    expect(calls('exam', 'submit')).toHaveLength(1);
    expect(toasts).toEqual(['Time ran out while you were away. Submitting…']);
    stop();
  });

  it('shows a resumed session past its deadline again when its submit fails, to submit again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await open('/exam/mock?resume=1', {
      prepare: (f) => {
        f.storeActive(questions(5), {
          startedAt: new Date(Date.now() - 3 * 3600_000).toISOString(),
        });
        f.submitError = new Error('disk full');
      },
    });
    expect(w().find('[data-test="question"]').exists()).toBe(true);
    expect(text('[data-test="exam-timer"]')).toBe('00:00');
  });

  it('goes back from the error screen, or to practice when there is nowhere to go back to', async () => {
    await open('/exam/challenge');
    await buttonByText('Go Back')!.trigger('click');
    await flushPromises();
    expect(screen.router.currentRoute.value.name).toBe('practice');
  });
});

describe('answering', () => {
  it('in practice takes the first answer only, marks it and opens the explanation after 400 ms', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await open('/exam/practice?subject=mathematics');
    await w().find('[data-test="option-A"]').trigger('click');
    await flushPromises();
    await w().find('[data-test="option-C"]').trigger('click');
    await flushPromises();
    expect(calls('exam', 'answer').map((c) => c.args.args)).toEqual([
      { questionId: 'mathematics-1', optionIndex: 0 },
    ]);
    expect(w().find('[data-test="option-A"]').classes()).toContain('wrong');
    expect(w().find('[data-test="option-B"]').classes()).toContain('correct');
    expect(w().find('[data-test="option-C"]').classes()).toContain('dimmed');
    expect(explanation()).toBe('closed');
    await vi.advanceTimersByTimeAsync(400);
    expect(explanation()).toBe('open');
    expect(buttonByText('Explain')).toBeDefined();
    // Moving on closes it.
    await press('n');
    expect(explanation()).toBe('closed');
  });

  it('in practice says plainly whether the answer was right, marks the chosen option, and goes on with Enter', async () => {
    await open('/exam/practice?subject=mathematics');
    expect(w().find('[data-test="verdict"]').exists()).toBe(false);
    await w().find('[data-test="option-A"]').trigger('click');
    await flushPromises();
    const wrong = w().find('[data-test="verdict"]');
    expect(wrong.attributes('data-verdict')).toBe('wrong');
    expect(wrong.text()).toBe('Wrong answer You chose A; the right answer is B.');
    expect(w().find('[data-test="option-A"] [data-test="your-answer"]').exists()).toBe(true);
    expect(w().findAll('[data-test="your-answer"]')).toHaveLength(1);
    // The way on holds the keyboard: Enter there, or on the page, goes on.
    expect(document.activeElement).toBe(w().find('[data-test="next"]').element);
    await press('Enter');
    expect(text('[data-test="position"]')).toBe('2 / 3');
    expect(w().find('[data-test="verdict"]').exists()).toBe(false);

    await press('b');
    const right = w().find('[data-test="verdict"]');
    expect(right.attributes('data-verdict')).toBe('right');
    expect(right.text()).toBe('Right answer You chose B.');
    expect(w().find('[data-test="option-B"] [data-test="your-answer"]').exists()).toBe(true);
    await press('Enter');
    expect(text('[data-test="position"]')).toBe('3 / 3');
  });

  it('in practice shows the explanation in the page under the options, not over them', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await open('/exam/practice?subject=mathematics');
    await press('a');
    await vi.advanceTimersByTimeAsync(400);
    const panel = w().find('#explanation-panel');
    expect(panel.classes()).toContain('inline');
    expect(panel.attributes('role')).toBe('region');
    // In the flow after the options, before the navigator.
    const order = [
      ...w()
        .find('.exam-body')
        .element.querySelectorAll('.options, #explanation-panel, [data-test="navigator"]'),
    ];
    expect(order.map((el) => el.id || el.className.split(' ')[0])).toEqual([
      'options',
      'explanation-panel',
      'navigator',
    ]);
  });

  it('in practice does not open the explanation when the student moved on within 400 ms', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await open('/exam/practice?subject=mathematics');
    await press('a');
    await press('n');
    await vi.advanceTimersByTimeAsync(500);
    expect(explanation()).toBe('closed');
    expect(text('[data-test="position"]')).toBe('2 / 3');
  });

  it('in practice keeps a question answerable when its answer could not be saved', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await open('/exam/practice?subject=mathematics');
    fake.answerError = new Error('disk full');
    await w().find('[data-test="option-A"]').trigger('click');
    await flushPromises();
    expect(text('[data-test="toast"]')).toBe("Couldn't save that answer. Try again.");
    expect(w().find('[data-test="option-A"]').classes()).toEqual(['option-item', 'plain']);

    fake.answerError = null;
    await w().find('[data-test="option-C"]').trigger('click');
    await flushPromises();
    expect(fake.session?.answers).toEqual({ 'mathematics-1': 2 });
    expect(w().find('[data-test="option-C"]').classes()).toContain('wrong');
  });

  it.each([
    ['/exam/practice?subject=mathematics', true],
    ['/exam/weak-areas?topics=[{"subject":"mathematics","topic":"algebra"}]', true],
    ['/exam/mock', false],
  ])('%s shows topic and difficulty chips: %s', async (path, hints) => {
    await open(path, {
      prepare: (f) => {
        f.bank = [
          question('q1', 'mathematics', { topic: 'algebra', difficulty: 'hard', year: 2019 }),
        ];
      },
    });
    expect(w().find('[data-test="chip-topic"]').exists()).toBe(hints);
    expect(w().find('[data-test="chip-difficulty"]').exists()).toBe(hints);
    expect(text('[data-test="chip-year"]')).toBe('JAMB 2019');
  });

  it('in a mock lets an answer be changed and shows no result', async () => {
    await open('/exam/mock');
    await w().find('[data-test="option-A"]').trigger('click');
    await flushPromises();
    await w().find('[data-test="option-C"]').trigger('click');
    await flushPromises();
    expect(calls('exam', 'answer')).toHaveLength(2);
    expect(w().find('[data-test="option-C"]').classes()).toContain('selected');
    expect(w().find('[data-test="option-A"]').classes()).toEqual(['option-item', 'plain']);
  });
});

describe('keyboard shortcuts on the screen', () => {
  it('answer, move, mark and open the submit dialog; "d" needs a fourth option', async () => {
    await open('/exam/mock', {
      prepare: (f) => {
        f.bank = [
          question('q1', 'english', { options: ['x', 'y', 'z'] }),
          question('q2', 'english'),
        ];
      },
    });
    await press('d');
    expect(calls('exam', 'answer')).toHaveLength(0);
    await press('C');
    expect(lastArgs('exam', 'answer')).toEqual({ questionId: 'q1', optionIndex: 2 });
    await press('m');
    expect(text('[data-test="mark"]')).toBe('Marked');
    await press('ArrowRight');
    expect(text('[data-test="position"]')).toBe('2 / 2');
    await press('p');
    expect(text('[data-test="position"]')).toBe('1 / 2');
    await press('s');
    expect(w().find('[data-test="submit-dialog"]').exists()).toBe(true);
    // With a dialog open, nothing else happens.
    await press('n');
    expect(text('[data-test="position"]')).toBe('1 / 2');
  });

  it('are off while the app dialog is open and while typing in the report note', async () => {
    await open('/exam/mock');
    void confirmDialog({ title: 'Something else' });
    await flushPromises();
    await press('a');
    expect(calls('exam', 'answer')).toHaveLength(0);
    closeDialog(false);
    await flushPromises();

    await w().find('[data-test="open-report"]').trigger('click');
    await flushPromises();
    const note = w().find('textarea').element;
    await press('a', note);
    expect(calls('exam', 'answer')).toHaveLength(0);
    await press('Escape', note);
    expect(w().find('[data-test="report-dialog"]').exists()).toBe(false);
    await press('a');
    expect(calls('exam', 'answer')).toHaveLength(1);
  });
});

describe('subject tabs in a mock', () => {
  const tabs = () =>
    w()
      .findAll('[role="tab"][data-test^="subject-tab-"]')
      .map((t) => [t.text().replace(/\s+/g, ' '), t.attributes('aria-selected')]);
  const openMock = () =>
    open('/exam/mock', {
      subjects: ['english', 'physics', 'chemistry'],
      prepare: (f) => {
        f.bank = [
          ...questions(3, 'english'),
          ...questions(2, 'physics'),
          ...questions(2, 'chemistry'),
        ];
      },
    });

  it('count the answers per subject and go to a subject in one click, back where the student was', async () => {
    await openMock();
    expect(tabs()).toEqual([
      ['English 0/3', 'true'],
      ['Physics 0/2', 'false'],
      ['Chemistry 0/2', 'false'],
    ]);
    await press('a');
    await press('n');
    await w().find('[data-test="subject-tab-physics"]').trigger('click');
    await flushPromises();
    expect(text('[data-test="position"]')).toBe('1 / 2 · Physics');
    expect(tabs()[0]).toEqual(['English 1/3', 'false']);
    await press('b');
    await w().find('[data-test="subject-tab-english"]').trigger('click');
    await flushPromises();
    // Back to the question last seen in English, not its first.
    expect(text('[data-test="position"]')).toBe('2 / 3 · English');
    expect(tabs()[1]).toEqual(['Physics 1/2', 'false']);
  });

  it('move along with the arrow keys, wrapping, without the arrows also moving a question', async () => {
    await openMock();
    const tab = (s: string) => w().find(`[data-test="subject-tab-${s}"]`).element as HTMLElement;
    tab('english').focus();
    await press('ArrowRight', tab('english'));
    expect(text('[data-test="position"]')).toBe('1 / 2 · Physics');
    expect(document.activeElement).toBe(tab('physics'));
    await press('ArrowLeft', tab('physics'));
    await press('ArrowLeft', tab('english'));
    expect(text('[data-test="position"]')).toBe('1 / 2 · Chemistry');
    expect(tab('chemistry').tabIndex).toBe(0);
    expect(tab('english').tabIndex).toBe(-1);
  });

  it('are not shown in practice', async () => {
    await open('/exam/practice?subject=mathematics');
    expect(w().find('[role="tablist"][aria-label="Subjects"]').exists()).toBe(false);
  });
});

describe('the calculator on the screen', () => {
  it("takes the keys while open, the screen's shortcuts waiting until it closes", async () => {
    await open('/exam/mock');
    await w().find('[data-test="open-calculator"]').trigger('click');
    await flushPromises();
    expect(w().find('#exam-screen').attributes('data-calculator')).toBe('open');
    await press('1');
    await press('2');
    await press('*');
    await press('3');
    await press('Enter');
    expect(text('[data-test="calculator-display"]')).toBe('36');
    await press('a');
    expect(calls('exam', 'answer')).toHaveLength(0);
    await press('Escape');
    expect(w().find('[data-test="calculator"]').exists()).toBe(false);
    await press('a');
    expect(calls('exam', 'answer')).toHaveLength(1);
  });
});

describe('moving while the core is busy', () => {
  const shown = () => [text('[data-test="position"]'), text('[data-test="question"] .body')];
  const openHeld = async () => {
    await open('/exam/mock', { prepare: (f) => (f.bank = questions(3, 'english')) });
    return fake.holdMoves();
  };

  it('draws the next question at once, and answers go to the question drawn', async () => {
    const moves = await openHeld();
    await press('n');
    expect(shown()).toEqual(['2 / 3', 'Question english-2?']);
    // The core hears of the move once the question is painted.
    await vi.waitFor(() => expect(moves.waiting()).toEqual([1]));
    expect(fake.session?.currentIndex).toBe(0);
    await press('b');
    expect(lastArgs('exam', 'answer')).toEqual({ questionId: 'english-2', optionIndex: 1 });
    moves.release();
    await flushPromises();
    expect(fake.session?.currentIndex).toBe(1);
    expect(shown()).toEqual(['2 / 3', 'Question english-2?']);
  });

  it('ends where the student stopped, without stepping back to a move the core holds meanwhile', async () => {
    const moves = await openHeld();
    await press('n');
    await press('n');
    await press('p');
    await vi.waitFor(() => expect(moves.waiting()).toEqual([1, 2, 1]));
    expect(shown()[0]).toBe('2 / 3');
    moves.release();
    moves.release();
    await flushPromises();
    expect(fake.session?.currentIndex).toBe(2);
    expect(shown()[0]).toBe('2 / 3');
    moves.release();
    await flushPromises();
    expect(fake.session?.currentIndex).toBe(1);
    expect(shown()[0]).toBe('2 / 3');
    await press('n');
    await vi.waitFor(() => expect(moves.waiting()).toEqual([2]));
  });

  it('tells the core of a move in a window that draws no frames (hidden)', async () => {
    const moves = await openHeld();
    const frames = vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
    await press('n');
    await press('n');
    await vi.waitFor(() => expect(moves.waiting()).toEqual([1, 2]));
    frames.mockRestore();
  });

  it("shows the core's question again when the core refuses the move", async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const moves = await openHeld();
    await press('n');
    expect(shown()[0]).toBe('2 / 3');
    await vi.waitFor(() => expect(moves.waiting()).toEqual([1]));
    moves.refuse(new Error('database is locked'));
    await flushPromises();
    expect(shown()).toEqual(['1 / 3', 'Question english-1?']);
    expect(logged).toHaveBeenCalled();
  });
});

describe('submitting', () => {
  it('states the unanswered count, submits and replaces the screen with the results', async () => {
    await open('/exam/mock');
    await press('a');
    await buttonByText('Submit Exam Early')!.trigger('click');
    await flushPromises();
    const dialog = w().find('[data-test="submit-dialog"]');
    expect(dialog.find('h2').text()).toBe('Questions Remaining');
    expect(dialog.text()).toContain(
      'You still have 2 unanswered questions. Unanswered questions score zero. Are you sure you want to submit?',
    );
    await buttonByText('Submit Now')!.trigger('click');
    await flushPromises();
    expect(calls('exam', 'submit')).toHaveLength(1);
    expect(screen.router.currentRoute.value.fullPath).toBe('/exam/results/session-1');
  });

  it('counts only answers to questions of this session', async () => {
    await open('/exam/mock?resume=1', {
      prepare: (f) =>
        f.storeActive(questions(3), { answers: { 'mathematics-1': 1, 'retired-9': 0 } }),
    });
    await press('s');
    const dialog = w().find('[data-test="submit-dialog"]');
    expect(dialog.text()).toContain('You still have 2 unanswered questions.');
    expect(dialog.findAll('dd').map((d) => d.text())).toEqual(['1', '0', '2']);
  });

  it('says when every question is answered', async () => {
    await open('/exam/mock', { prepare: (f) => (f.bank = [question('only', 'english')]) });
    await press('b');
    await buttonByText('Submit Exam')!.trigger('click');
    await flushPromises();
    expect(text('[data-test="submit-dialog"] h2')).toBe('Submit Exam?');
    expect(text('[data-test="submit-dialog"]')).toContain(
      "You've answered all 1 questions. Once submitted, you cannot change your answers.",
    );
  });

  it('keeps the session after a failed submit, says so, and can submit again', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await open('/exam/mock', { prepare: (f) => (f.submitError = new Error('disk full')) });
    await press('s');
    await buttonByText('Submit Now')!.trigger('click');
    await flushPromises();
    expect(text('[data-test="toast"]')).toBe(
      "Couldn't save your exam. Your answers are kept — try again.",
    );
    expect(logged).toHaveBeenCalledWith('[exam] submit failed', expect.any(Error));
    expect(screen.router.currentRoute.value.name).toBe('exam');
    fake.submitError = null;
    await press('s');
    await buttonByText('Submit Now')!.trigger('click');
    await flushPromises();
    expect(screen.router.currentRoute.value.name).toBe('results');
  });

  it.each([
    ['refused by a guard', () => false],
    [
      'broken',
      () => {
        throw new Error('the results screen failed to load');
      },
    ],
  ])(
    'after a saved submit whose results did not open (%s), says so and opens them on request',
    async (_how, block) => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      await open('/exam/mock');
      let blocked = true;
      screen.router.beforeEach((to) => (to.name === 'results' && blocked ? block() : true));
      await press('s');
      await buttonByText('Submit Now')!.trigger('click');
      await flushPromises();
      expect(w().find('[data-test="exam-loading"]').exists()).toBe(false);
      expect(text('[data-test="exam-saved"] h1')).toBe('Your exam is saved');
      expect(w().text()).not.toContain("Couldn't save your exam");

      blocked = false;
      await buttonByText('Show Results')!.trigger('click');
      await flushPromises();
      expect(screen.router.currentRoute.value.fullPath).toBe('/exam/results/session-1');
      expect(calls('exam', 'submit')).toHaveLength(1);
    },
  );

  it('ignores a second submit while one is running', async () => {
    await open('/exam/mock');
    const held = screen.bridge.heldOperation('exam', 'submit');
    await press('s');
    const submitNow = buttonByText('Submit Now')!;
    await submitNow.trigger('click');
    await submitNow.trigger('click').catch(() => undefined);
    await press('s');
    await flushPromises();
    expect(held.waiting).toHaveLength(1);
    held.resolve(null);
    await flushPromises();
  });

  it('submits 1200 ms after the time is up, with a notice', async () => {
    vi.useFakeTimers({
      toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'],
    });
    await open('/exam/weak-areas?topics=[{"subject":"mathematics","topic":"algebra"}]');
    await vi.advanceTimersByTimeAsync(1200_000);
    expect(text('[data-test="toast"]')).toBe("Time's up! Submitting your exam…");
    expect(calls('exam', 'submit')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1200);
    await flushPromises();
    expect(calls('exam', 'submit')).toHaveLength(1);
    expect(screen.router.currentRoute.value.name).toBe('results');
  });
});

describe('reporting a question', () => {
  it('queues the report with the chosen reason, an empty note as none, and thanks the student', async () => {
    await open('/exam/mock');
    await w().find('[data-test="open-report"]').trigger('click');
    const send = () => buttonByText('Submit Report')!;
    expect(send().attributes('disabled')).toBeDefined();
    await w().find('[data-test="reason-typo"] input').setValue(true);
    await send().trigger('click');
    await flushPromises();
    expect(lastArgs('questions', 'flagQuestion')).toEqual({
      questionId: 'mathematics-1',
      reason: 'typo',
      note: null,
    });
    expect(w().find('[data-test="report-dialog"]').exists()).toBe(false);
    expect(text('[data-test="toast"]')).toBe("Thanks — we'll review this question.");
  });
});

describe('leaving', () => {
  it('holds a navigation away: "Stay" keeps the question, "Leave" saves and goes on', async () => {
    await open('/exam/mock');
    await screen.router.push('/practice');
    await flushPromises();
    expect(screen.router.currentRoute.value.name).toBe('exam');
    const dialog = w().find('[data-test="leave-dialog"]');
    expect(dialog.text()).toContain(
      'Your answers are saved and you can resume from the home screen — but the timer keeps running, just like the real CBT.',
    );
    await buttonByText('Stay')!.trigger('click');
    await flushPromises();
    expect(w().find('[data-test="leave-dialog"]').exists()).toBe(false);
    expect(w().find('[data-test="question"]').exists()).toBe(true);

    await screen.router.push('/practice');
    await flushPromises();
    await buttonByText('Leave')!.trigger('click');
    await flushPromises();
    expect(screen.router.currentRoute.value.fullPath).toBe('/practice');
    expect(calls('exam', 'persistNow').length).toBeGreaterThan(0);
    expect(calls('exam', 'clearSession')).toHaveLength(1);
    expect(calls('exam', 'abandon')).toHaveLength(0);
    expect(fake.stored?.status).toBe('active');
  });

  it('"Leave" stays, keeping the session, when the session could not be saved', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await open('/exam/mock');
    await press('a');
    screen.bridge.operation('exam', 'persistNow', () => {
      throw new Error('disk full');
    });
    await screen.router.push('/practice');
    await flushPromises();
    await buttonByText('Leave')!.trigger('click');
    await flushPromises();
    expect(screen.router.currentRoute.value.name).toBe('exam');
    expect(calls('exam', 'clearSession')).toHaveLength(0);
    expect(w().find('[data-test="leave-dialog"]').exists()).toBe(false);
    expect(w().find('[data-test="question"]').exists()).toBe(true);
    expect(text('[data-test="toast"]')).toBe(
      "Couldn't save your answers, so the exam stays open. Try again.",
    );
  });

  it('"Discard" from the back button asks again, then abandons the session and lands on the dashboard', async () => {
    await open('/exam/practice?subject=mathematics');
    await press('a');
    await w().find('[data-test="exit-exam"]').trigger('click');
    await flushPromises();
    expect(text('[data-test="leave-dialog"]')).toContain(
      'Your answers are saved. You can pick up where you left off from the home screen.',
    );
    await buttonByText('Discard')!.trigger('click');
    await flushPromises();
    // One click throws nothing away: the second question names what would be lost.
    expect(calls('exam', 'abandon')).toHaveLength(0);
    expect(openDialog.value?.title).toBe('Discard this exam?');
    expect(openDialog.value?.message).toMatch(
      /^You've answered 1 of \d+\. Your answers will be lost\.$/,
    );
    closeDialog(false);
    await flushPromises();
    expect(calls('exam', 'abandon')).toHaveLength(0);
    expect(w().find('[data-test="leave-dialog"]').exists()).toBe(true);
    expect(screen.router.currentRoute.value.name).toBe('exam');

    await buttonByText('Discard')!.trigger('click');
    await flushPromises();
    closeDialog(true);
    await flushPromises();
    expect(calls('exam', 'abandon')).toHaveLength(1);
    expect(fake.stored).toBeNull();
    expect(screen.router.currentRoute.value.name).toBe('dashboard');
  });
});

describe('saving', () => {
  it('lets a sign-out through without asking, saving the session on the way out', async () => {
    await open('/exam/mock');
    screen.bridge.setState('user', { isLoggedIn: false });
    await refreshMirror('user');
    await screen.router.replace({ name: 'auth' });
    await flushPromises();
    expect(screen.router.currentRoute.value.name).toBe('auth');
    expect(w().find('[data-test="leave-dialog"]').exists()).toBe(false);
    expect(calls('exam', 'persistNow')).toHaveLength(1);
  });

  it('saves at once when the window is hidden', async () => {
    await open('/exam/mock');
    const before = calls('exam', 'persistNow').length;
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    await flushPromises();
    expect(calls('exam', 'persistNow')).toHaveLength(before + 1);
    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    await flushPromises();
    expect(calls('exam', 'persistNow')).toHaveLength(before + 1);
  });
});
