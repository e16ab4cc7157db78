import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from '@/testing/bridgeDouble';
import { resetMirrors } from '@/bridge/mirror';
import { mountScreen, type Screen } from '@/testing/screen';
import { resetExamClient } from '@/bridge/examClient';
import PracticeView from './PracticeView.vue';
import { SESSION_TYPES } from '@/testing/examCore';
import { resetTopicLabels } from './topicLabel';

// Hooks for end-to-end tests: #practice-screen; tabs [data-test=practice-tab-{subject|mock|weak}];
// [data-test=subject-card-{id}], [data-test=topic-chip-{key}], [data-test=start-practice],
// [data-test=begin-mock], [data-test=recent-mock], [data-test=drill-weak].

interface Row {
  subject: string;
  topic: string | null;
}

/** The question store over a list of (subject, topic) rows, answering as the core does. */
class FakeBank {
  rows: Row[] = [];

  constructor(private readonly bridge: BridgeDouble) {
    bridge.operation('questions', 'refreshStats', () => {
      this.push();
      return null;
    });
    bridge.operation('questions', 'topics', ({ subject }) => this.topics(String(subject)));
    bridge.operation('questions', 'count', ({ subject, topic }) => this.count(subject, topic));
    bridge.operation('questions', 'topicLabels', () => ({
      physics: { optics: 'Light and Optical Instruments', mechanics: 'Mechanics Label' },
      chemistry: { gases: 'Kinetic Theory and Gas Laws' },
    }));
  }

  add(subject: string, topic: string | null, n = 1): this {
    for (let i = 0; i < n; i++) this.rows.push({ subject, topic });
    return this;
  }

  topics(subject: string) {
    const counts = new Map<string, number>();
    for (const r of this.rows) {
      if (r.subject === subject && r.topic) counts.set(r.topic, (counts.get(r.topic) ?? 0) + 1);
    }
    return [...counts.keys()].sort().map((topic) => ({ topic, count: counts.get(topic) }));
  }

  count(subject: unknown, topic: unknown): number {
    return this.rows.filter((r) => r.subject === subject && (!topic || r.topic === topic)).length;
  }

  push(): void {
    const questionCounts: Record<string, number> = {};
    for (const r of this.rows) questionCounts[r.subject] = (questionCounts[r.subject] ?? 0) + 1;
    const total = this.rows.length;
    this.bridge.patchState('questions', {
      questionCounts,
      totalQuestions: total,
      hasQuestions: total > 0,
    });
  }
}

const FOUR = ['english', 'physics', 'chemistry', 'biology'];

let screen: Screen;
let bank: FakeBank;

async function open(
  options: {
    subjects?: string[];
    online?: boolean;
    warming?: boolean;
    weakTopics?: unknown[];
    mocks?: unknown[];
    fill?: (bank: FakeBank) => void;
    prepare?: (bridge: BridgeDouble) => void;
  } = {},
): Promise<Screen> {
  screen = await mountScreen(PracticeView, '/practice', {
    user: { isLoggedIn: true, hasSetup: true, subjects: options.subjects ?? FOUR },
    stores: {
      questions: { questionCounts: {}, totalQuestions: 0, hasQuestions: false },
      network: { isOnline: options.online ?? true },
      progress: { weakTopics: options.weakTopics ?? [] },
    },
    prepare: (bridge) => {
      bank = new FakeBank(bridge);
      options.fill?.(bank);
      if (options.warming) bridge.holdState('questions', { isWarming: true });
      bridge.operation('progress', 'refresh', () => {
        bridge.patchState('progress', { weakTopics: options.weakTopics ?? [] });
        return null;
      });
      bridge.operation('exam', 'history', () => options.mocks ?? []);
      bridge.operation('exam', 'sessionTypes', () => SESSION_TYPES);
      options.prepare?.(bridge);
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
});

const w = () => screen.wrapper;
const hook = (name: string) => w().find(`[data-test="${name}"]`);
const card = (id: string) => hook(`subject-card-${id}`);
const chip = (key: string) => hook(`topic-chip-${key}`);
const chipKeys = () =>
  w()
    .findAll('[data-test^="topic-chip-"]')
    .map((c) => c.attributes('data-test')!.slice('topic-chip-'.length));
const calls = (target: string, op: string) => screen.bridge.callsOf(target, op);
const route = () => screen.router.currentRoute.value;

async function click(name: string) {
  await hook(name).trigger('click');
  await flushPromises();
}

async function showTab(tab: 'subject' | 'mock' | 'weak') {
  await click(`practice-tab-${tab}`);
}

describe('entering the practice screen', () => {
  it('refreshes counts and progress together, then reads the last three mocks', async () => {
    let stats!: ReturnType<BridgeDouble['heldOperation']>;
    let progress!: ReturnType<BridgeDouble['heldOperation']>;
    await open({
      prepare: (bridge) => {
        stats = bridge.heldOperation('questions', 'refreshStats');
        progress = bridge.heldOperation('progress', 'refresh');
      },
    });
    expect(stats.waiting).toHaveLength(1);
    expect(progress.waiting).toHaveLength(1);
    stats.resolve(null);
    await flushPromises();
    expect(calls('exam', 'history')).toHaveLength(0);
    progress.resolve(null);
    await flushPromises();
    expect(calls('exam', 'history').map((c) => c.args.args)).toEqual([{ type: 'mock', limit: 3 }]);
  });

  it('opens on By Subject with a proper tablist', async () => {
    await open();
    const tabs = w().findAll('[role="tab"]');
    expect(tabs.map((t) => t.text())).toEqual(['By Subject', 'Mock Exam', 'Weak Areas']);
    expect(tabs.map((t) => t.attributes('aria-selected'))).toEqual(['true', 'false', 'false']);
    expect(tabs.map((t) => t.attributes('tabindex'))).toEqual(['0', '-1', '-1']);
    expect(w().find('#practice-panel-subject').isVisible()).toBe(true);
    expect(w().find('#practice-panel-mock').isVisible()).toBe(false);
  });

  it.each([
    ['ArrowRight', 'mock'],
    ['ArrowLeft', 'weak'],
    ['End', 'weak'],
    ['Home', 'subject'],
  ])('%s on the first tab selects and focuses "%s"', async (key, tab) => {
    await open();
    await hook('practice-tab-subject').trigger('keydown', { key });
    await flushPromises();
    expect(hook(`practice-tab-${tab}`).attributes('aria-selected')).toBe('true');
    expect(document.activeElement?.id).toBe(`practice-tab-${tab}`);
    expect(w().find(`#practice-panel-${tab}`).isVisible()).toBe(true);
  });

  it('wraps from the last tab to the first', async () => {
    await open();
    await showTab('weak');
    await hook('practice-tab-weak').trigger('keydown', { key: 'ArrowRight' });
    await flushPromises();
    expect(hook('practice-tab-subject').attributes('aria-selected')).toBe('true');
  });
});

describe('By Subject', () => {
  it('shows the student subjects in stored order; one without questions cannot be chosen', async () => {
    await open({
      subjects: ['physics', 'english', 'crs'],
      fill: (b) => b.add('english', 'summary', 3).add('crs', 'gospels'),
    });
    const cards = w().findAll('[data-test^="subject-card-"]');
    expect(cards.map((c) => c.find('.name').text())).toEqual([
      'Physics',
      'English Language',
      'Christian Religious Studies',
    ]);
    expect(card('physics').attributes('disabled')).toBeDefined();
    await card('physics').trigger('click');
    await flushPromises();
    expect(card('physics').attributes('aria-pressed')).toBe('false');
    expect(calls('questions', 'topics')).toHaveLength(0);
    expect(hook('start-practice').attributes('disabled')).toBeDefined();
  });

  it.each([
    [
      { online: false },
      "You're offline and no questions are downloaded yet. Go online to continue.",
    ],
    [{ online: false, warming: true }, 'Downloading questions for offline use…'],
    [{ online: true }, null],
    [{ online: false, fill: (b: FakeBank) => b.add('english', null) }, null],
  ])('with %o the note reads %j', async (options, note) => {
    await open(options);
    const shown = hook('practice-note');
    expect(shown.exists() ? shown.text() : null).toBe(note);
  });

  it('choosing a subject, a topic and the same subject again clears both', async () => {
    await open({ fill: (b) => b.add('physics', 'optics', 2).add('physics', 'mechanics') });
    await card('physics').trigger('click');
    await flushPromises();
    const selected = card('physics');
    expect(selected.attributes('aria-pressed')).toBe('true');
    expect(selected.attributes('style')).toContain('border-color: #FF5722');
    expect(w().find('#practice-topics-title').text()).toBe('Topics in Physics');
    await chip('optics').trigger('click');
    await flushPromises();
    expect(chip('optics').attributes('aria-pressed')).toBe('true');

    await card('physics').trigger('click');
    await flushPromises();
    expect(card('physics').attributes('aria-pressed')).toBe('false');
    expect(w().find('#practice-topics-title').exists()).toBe(false);
    expect(hook('start-practice').attributes('disabled')).toBeDefined();

    // Chosen again, it starts without the old topic.
    await card('physics').trigger('click');
    await flushPromises();
    expect(chip('optics').attributes('aria-pressed')).toBe('false');
  });

  it('labels chips from the topic table, unknown keys in title case, in the store order', async () => {
    await open({
      fill: (b) =>
        b.add('physics', 'optics').add('physics', 'wave_motion-basics').add('physics', 'mechanics'),
    });
    await card('physics').trigger('click');
    await flushPromises();
    expect(chipKeys()).toEqual(['mechanics', 'optics', 'wave_motion-basics']);
    expect(chip('optics').text()).toContain('Light and Optical Instruments');
    expect(chip('wave_motion-basics').find('span').text()).toBe('Wave Motion Basics');
  });

  it('switching subjects clears the topic and shows the new subject topics', async () => {
    await open({ fill: (b) => b.add('physics', 'optics').add('chemistry', 'gases', 4) });
    await card('physics').trigger('click');
    await flushPromises();
    await chip('optics').trigger('click');
    await flushPromises();
    await card('chemistry').trigger('click');
    await flushPromises();
    expect(chipKeys()).toEqual(['gases']);
    expect(w().find('#practice-topics-title').text()).toBe('Topics in Chemistry');
    await click('start-practice');
    expect(route().query).toEqual({ subject: 'chemistry' });
  });

  it('recounts on every topic change and starts practice with subject and topic', async () => {
    await open({ fill: (b) => b.add('physics', 'optics', 3).add('physics', 'mechanics', 2) });
    await card('physics').trigger('click');
    await flushPromises();
    await chip('mechanics').trigger('click');
    await flushPromises();
    await chip('mechanics').trigger('click');
    await flushPromises();
    await chip('optics').trigger('click');
    await flushPromises();
    expect(calls('questions', 'count').map((c) => c.args.args)).toEqual([
      { subject: 'physics' },
      { subject: 'physics', topic: 'mechanics' },
      { subject: 'physics' },
      { subject: 'physics', topic: 'optics' },
    ]);
    await click('start-practice');
    expect(route().name).toBe('exam');
    expect(route().params).toEqual({ type: 'practice' });
    expect(route().query).toEqual({ subject: 'physics', topic: 'optics' });
  });

  it('keeps Start disabled while nothing matches', async () => {
    await open({
      fill: (b) => b.add('physics', 'optics'),
      prepare: (bridge) => bridge.operation('questions', 'count', () => 0),
    });
    await card('physics').trigger('click');
    await flushPromises();
    expect(hook('start-practice').attributes('disabled')).toBeDefined();
    await click('start-practice');
    expect(route().name).toBe('practice');
  });

  it('Clear drops subject and topic', async () => {
    await open({ fill: (b) => b.add('physics', 'optics') });
    await card('physics').trigger('click');
    await flushPromises();
    await chip('optics').trigger('click');
    await flushPromises();
    await click('topics-clear');
    expect(card('physics').attributes('aria-pressed')).toBe('false');
    expect(w().find('#practice-topics-title').exists()).toBe(false);
    expect(hook('start-practice').attributes('disabled')).toBeDefined();
  });

  it('drops a topics reply that arrives after the subject changed', async () => {
    let topics!: ReturnType<BridgeDouble['heldOperation']>;
    await open({
      fill: (b) => b.add('physics', 'optics').add('chemistry', 'gases'),
      prepare: (bridge) => {
        topics = bridge.heldOperation('questions', 'topics');
      },
    });
    await card('physics').trigger('click');
    await flushPromises();
    await card('chemistry').trigger('click');
    await flushPromises();
    expect(topics.waiting).toHaveLength(2);
    // Physics's answer is the older call; settle chemistry's first, then the late one.
    const [physicsCall, chemistryCall] = topics.waiting.splice(0, 2);
    chemistryCall!.resolve([{ topic: 'gases', count: 1 }]);
    await flushPromises();
    physicsCall!.resolve([{ topic: 'optics', count: 1 }]);
    await flushPromises();
    expect(chipKeys()).toEqual(['gases']);
    expect(calls('questions', 'count').map((c) => c.args.args)).toEqual([{ subject: 'chemistry' }]);
  });

  it('never takes a match count answered for an earlier choice', async () => {
    let topics!: ReturnType<BridgeDouble['heldOperation']>;
    let count!: ReturnType<BridgeDouble['heldOperation']>;
    await open({
      fill: (b) => b.add('physics', 'optics').add('chemistry', 'gases'),
      prepare: (bridge) => {
        topics = bridge.heldOperation('questions', 'topics');
        count = bridge.heldOperation('questions', 'count');
      },
    });
    await card('physics').trigger('click');
    await flushPromises();
    topics.resolve([{ topic: 'optics', count: 1 }]);
    await flushPromises();
    await card('chemistry').trigger('click');
    await flushPromises();
    // Physics's count lands while chemistry's topics are still on their way.
    count.resolve(5);
    await flushPromises();
    expect(hook('start-practice').attributes('disabled')).toBeDefined();
    topics.resolve([{ topic: 'gases', count: 1 }]);
    await flushPromises();
    count.resolve(0);
    await flushPromises();
    expect(hook('start-practice').attributes('disabled')).toBeDefined();
  });

  it('re-reads topics and the match count when a download changes the bank', async () => {
    await open({ fill: (b) => b.add('physics', 'optics') });
    await card('physics').trigger('click');
    await flushPromises();
    expect(chipKeys()).toEqual(['optics']);
    bank.add('physics', 'mechanics', 5).push();
    await flushPromises();
    expect(chipKeys()).toEqual(['mechanics', 'optics']);
    expect(calls('questions', 'count')).toHaveLength(2);
    expect(card('physics').find('.count').text()).toBe('6 questions');
  });
});

describe('Mock Exam', () => {
  it('states 180 questions and 4 subjects for English, Physics, Chemistry and Biology', async () => {
    await open({ fill: (b) => FOUR.forEach((s) => b.add(s, null)) });
    await showTab('mock');
    expect(w().find('#mock-card-title').text()).toBe('UTME Full Mock');
    expect(w().find('.facts').text()).toContain('120 minutes');
    expect(hook('mock-size').text()).toBe('up to 180 questions');
    expect(hook('mock-subjects').text()).toBe('4 subjects');
    expect(
      w()
        .findAll('.rules li')
        .map((li) => li.text()),
    ).toEqual([
      'Answers cannot be changed after submission',
      'The timer runs continuously — no pausing',
      'Each correct answer scores 1 mark',
      'No penalty for wrong answers (no negative marking)',
    ]);
    expect(hook('mock-offline').exists()).toBe(false);
  });

  it('counts four subjects for a student without any', async () => {
    await open({ subjects: [] });
    await showTab('mock');
    expect(hook('mock-subjects').text()).toBe('4 subjects');
  });

  it.each([
    [['english', 'physics'], 'Offline — using downloaded questions. Only 2/4 subjects downloaded.'],
    [FOUR, 'Offline — using downloaded questions.'],
  ])('offline with %j downloaded says "%s" and still starts', async (downloaded, note) => {
    await open({ online: false, fill: (b) => downloaded.forEach((s) => b.add(s, null)) });
    await showTab('mock');
    expect(hook('mock-offline').text().replace(/\s+/g, ' ')).toBe(note);
    await click('begin-mock');
    expect(route().name).toBe('exam');
    expect(route().params).toEqual({ type: 'mock' });
    expect(route().query).toEqual({});
  });

  it('cannot begin while the bank is empty', async () => {
    await open();
    await showTab('mock');
    expect(hook('begin-mock').attributes('disabled')).toBeDefined();
    await click('begin-mock');
    expect(route().name).toBe('practice');
  });

  it('lists recent mocks with their band, date, figures and review link', async () => {
    const at = (day: number) => new Date(2026, 2, day, 12).toISOString();
    await open({
      fill: (b) => b.add('english', null),
      mocks: [
        { id: 'm3', type: 'mock', submitted_at: at(5), correct: 126, total: 180, score400: 280 },
        { id: 'm2', type: 'mock', submitted_at: at(4), correct: 90, total: 180, score400: 200 },
        { id: 'm1', type: 'mock', submitted_at: at(3), correct: 0, total: 0, score400: 199 },
      ],
    });
    await showTab('mock');
    const rows = w().findAll('[data-test="recent-mock"]');
    expect(rows.map((r) => r.find('[data-test="recent-mock-score"]').classes())).toEqual([
      expect.arrayContaining(['high']),
      expect.arrayContaining(['middle']),
      expect.arrayContaining(['low']),
    ]);
    expect(rows.map((r) => r.find('.date').text())).toEqual(['05 Mar', '04 Mar', '03 Mar']);
    expect(rows.map((r) => r.find('.muted').text())).toEqual([
      '70% correct · 126/180',
      '50% correct · 90/180',
      '0% correct · 0/0',
    ]);
    expect(rows[0]!.find('a').text()).toBe('Review');
    expect(rows[0]!.find('a').attributes('href')).toBe('/exam/results/m3');
  });

  it('shows no Recent Mocks section without mocks', async () => {
    await open();
    await showTab('mock');
    expect(w().find('#recent-mocks-title').exists()).toBe(false);
  });
});

describe('Weak Areas', () => {
  const weak = (topic: string, pct: number, subject = 'physics') => ({
    subject,
    topic,
    attempted: 10,
    correct: pct / 10,
    pct,
    attempts: 10,
  });

  it('without weak topics explains and leads back to By Subject', async () => {
    await open();
    await showTab('weak');
    expect(hook('weak-empty').find('h2').text()).toBe('No weak areas detected yet');
    expect(hook('weak-empty').find('p').text()).toBe(
      "Answer a few questions in each topic — we'll pick out the ones where you're scoring under 60%.",
    );
    expect(hook('drill-weak').exists()).toBe(false);
    await hook('weak-empty').find('button').trigger('click');
    await flushPromises();
    expect(hook('practice-tab-subject').attributes('aria-selected')).toBe('true');
  });

  it('shows each weak topic and drills the first six', async () => {
    const seven = [
      weak('optics', 10),
      weak('gases', 30, 'chemistry'),
      weak('mechanics', 39),
      weak('linear-equations', 40, 'mathematics'),
      weak('summary', 50, 'english'),
      weak('ecology', 50, 'biology'),
      weak('magnetism', 54),
    ];
    await open({ weakTopics: seven });
    await showTab('weak');
    const cards = w().findAll('[data-test="weak-topic"]');
    expect(cards).toHaveLength(7);
    expect(cards.map((c) => c.find('[data-test="weak-badge"]').text())).toEqual([
      '10%',
      '30%',
      '39%',
      '40%',
      '50%',
      '50%',
      '54%',
    ]);
    expect(cards.map((c) => c.find('[data-test="weak-badge"]').classes('critical'))).toEqual([
      true,
      true,
      true,
      false,
      false,
      false,
      false,
    ]);
    expect(cards[1]!.find('.subject').text()).toBe('Chemistry');
    expect(cards[4]!.find('.subject').text()).toBe('English Language');
    expect(cards[1]!.find('.label').text()).toBe('Kinetic Theory and Gas Laws');
    expect(cards[3]!.find('.label').text()).toBe('Linear Equations');
    expect(cards[0]!.find('.progress-fill').attributes('style')).toContain('width: 10%');
    expect(cards[0]!.find('.figures').text()).toBe('1/10 correct');

    await click('drill-weak');
    expect(route().name).toBe('exam');
    expect(route().params).toEqual({ type: 'weak-areas' });
    expect(JSON.parse(String(route().query.topics))).toEqual(
      seven.slice(0, 6).map(({ subject, topic }) => ({ subject, topic })),
    );
  });
});

it('logs and carries on when the refreshes fail', async () => {
  const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
  await open({
    fill: (b) => b.add('english', null),
    prepare: (bridge) => {
      bridge.operation('progress', 'refresh', () => {
        throw new Error('Database is not open');
      });
    },
  });
  expect(logged.mock.calls.some((c) => c[0] === '[practice] progress')).toBe(true);
  expect(calls('exam', 'history')).toHaveLength(1);
  expect(card('english').attributes('disabled')).toBeUndefined();
});
