import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import { mountScreen, type Screen } from '@/testing/screen';
import LibraryView from './LibraryView.vue';

// Hooks for end-to-end tests: #library-screen; [data-test=library-{loading|downloading|empty|failed}],
// [data-test=tab-{novel|notes}], [data-test=novel-title], [data-test={theme|character|chapter}-<i>],
// [data-test=practise-novel], [data-test=pill-<subject>], [data-test=notes-count],
// [data-test=note-<id>], [data-test=practise-note], [data-test=notes-none].

const NOVEL = {
  title: 'The Lekki Headmaster',
  author: 'Kabir Alabi Garba',
  genre: 'Novel',
  year: '2021',
  synopsis: 'A headmaster retires.',
  examTips: ['Know the plot.'],
  themes: [
    { title: 'Integrity', body: 'Doing right.' },
    { title: 'Change', body: 'Schools change.' },
  ],
  characters: [{ name: 'bepo Ajayi', role: 'Headmaster', description: 'Retiring.' }],
  chapters: [{ number: '1', title: 'The Letter', summary: 'It arrives.' }],
  literaryDevices: [{ device: 'Flashback', example: 'His early years.' }],
};

const NOTES = {
  english: [
    {
      id: 'e1',
      title: 'Reading for Comprehension',
      body: 'Read once.\n\nThen read again.',
      keyPoints: ['Skim first.'],
      examTip: 'Questions follow the passage.',
      topic: 'comprehension',
    },
    { id: 'e2', title: 'Concord', body: 'Agree.', keyPoints: [], examTip: null, topic: 'concord' },
  ],
};

function library(over: Record<string, unknown> = {}) {
  return {
    status: 'ready',
    novel: null,
    subjects: ['english', 'physics', 'chemistry'],
    notes: NOTES,
    practiceTopics: { english: ['comprehension'], physics: [], chemistry: [] },
    ...over,
  };
}

let screen: Screen | null = null;
afterEach(() => {
  screen?.wrapper.unmount();
  screen = null;
  resetMirrors();
  vi.restoreAllMocks();
});

async function open(answer: () => unknown, stores: Record<string, Record<string, unknown>> = {}) {
  screen = await mountScreen(LibraryView, '/library', {
    user: { isLoggedIn: true, hasSetup: true, subjects: ['english', 'physics', 'chemistry'] },
    stores: { questions: { totalQuestions: 0 }, ...stores },
    prepare: (bridge) => bridge.operation('library', 'load', answer),
  });
  await flushPromises();
  return screen;
}

const text = (s: Screen, css: string) => s.wrapper.find(css).text();

describe('library screen', () => {
  it('waits while no database is open and fills in once a download brings questions', async () => {
    let answer: unknown = library({ status: 'loading', subjects: [], notes: {} });
    const s = await open(() => answer);
    expect(text(s, '[data-test=library-loading]')).toBe('Opening your library…');

    answer = library();
    s.bridge.patchState('questions', { totalQuestions: 120 });
    await flushPromises();
    expect(s.wrapper.find('[data-test=library-loading]').exists()).toBe(false);
    expect(text(s, '[data-test=notes-count]')).toBe('2 topics available');

    // Ready: a later change of the bank reads nothing again.
    s.bridge.patchState('questions', { totalQuestions: 240 });
    await flushPromises();
    expect(s.bridge.callsOf('library', 'load')).toHaveLength(2);
  });

  it('tells a student without a downloaded library that it will come', async () => {
    const s = await open(() => library({ status: 'empty', subjects: [], notes: {} }));
    expect(text(s, '[data-test=library-empty]')).toBe(
      "Your library hasn't downloaded yet. It will download automatically next time you're online.",
    );
    expect(s.wrapper.find('[role=tablist]').exists()).toBe(false);
  });

  it('says an empty library is downloading while the first download runs online', async () => {
    let answer: unknown = library({ status: 'empty', subjects: [], notes: {} });
    const s = await open(() => answer, {
      network: { isOnline: true },
      sync: { isSyncing: true, phase: 'downloading' },
    });
    expect(s.wrapper.find('[data-test=library-empty]').exists()).toBe(false);
    const notice = s.wrapper.find('[data-test=library-downloading]');
    expect(notice.text()).toBe("Your library is downloading. It will appear here when it's ready.");
    expect(notice.attributes('role')).toBe('status');

    // The download ends with the library installed and the bank's count changed.
    answer = library();
    s.bridge.patchState('sync', { isSyncing: false, phase: 'complete' });
    s.bridge.patchState('questions', { totalQuestions: 120 });
    await flushPromises();
    expect(text(s, '[data-test=notes-count]')).toBe('2 topics available');
  });

  it.each([
    ['offline during a sync', { isOnline: false }, { isSyncing: true }],
    ['online after a failed run', { isOnline: true }, { isSyncing: false, phase: 'error' }],
  ])('keeps the not-downloaded text %s', async (_label, network, sync) => {
    const s = await open(() => library({ status: 'empty', subjects: [], notes: {} }), {
      network,
      sync,
    });
    expect(s.wrapper.find('[data-test=library-downloading]').exists()).toBe(false);
    expect(s.wrapper.find('[data-test=library-empty]').exists()).toBe(true);
  });

  it('opens notes alone on Class Notes without a Novel tab', async () => {
    const s = await open(() => library());
    expect(s.wrapper.find('[data-test=tab-novel]').exists()).toBe(false);
    expect(s.wrapper.find('[data-test=tab-notes]').attributes('aria-selected')).toBe('true');
    const pills = s.wrapper.findAll('[data-test^=pill-]');
    expect(pills.map((p) => p.text())).toEqual(['English Language', 'Physics', 'Chemistry']);
    expect(pills[0]!.attributes('aria-pressed')).toBe('true');
  });

  it('opens one note at a time with its paragraphs, key points, tip and practice', async () => {
    const s = await open(() => library());
    const head = (id: string) => s.wrapper.find(`[data-test=note-${id}] button`);
    await head('e1').trigger('click');
    const note = s.wrapper.find('[data-test=note-e1]');
    expect(note.findAll('.para').map((p) => p.text())).toEqual(['Read once.', 'Then read again.']);
    expect(note.text()).toContain('Key Points');
    expect(note.text()).toContain('JAMB Tip');
    expect(note.find('[data-test=practise-note]').text()).toBe(
      'Practise Reading for Comprehension Questions',
    );
    expect(head('e1').attributes('aria-expanded')).toBe('true');

    await head('e2').trigger('click');
    expect(head('e1').attributes('aria-expanded')).toBe('false');
    const other = s.wrapper.find('[data-test=note-e2]');
    expect(other.text()).not.toContain('Key Points');
    expect(other.text()).not.toContain('JAMB Tip');
    expect(other.find('[data-test=practise-note]').exists()).toBe(false);

    await head('e2').trigger('click');
    expect(s.wrapper.findAll('[aria-expanded=true]')).toHaveLength(0);

    await head('e1').trigger('click');
    await s.wrapper.find('[data-test=practise-note]').trigger('click');
    await flushPromises();
    expect(s.router.currentRoute.value.fullPath).toBe(
      '/exam/practice?subject=english&topic=comprehension',
    );
  });

  it('closes the open note when another subject is chosen and says when it has none', async () => {
    const s = await open(() => library());
    await s.wrapper.find('[data-test=note-e1] button').trigger('click');
    await s.wrapper.find('[data-test=pill-physics]').trigger('click');
    expect(s.wrapper.find('[data-test=pill-physics]').attributes('aria-pressed')).toBe('true');
    expect(s.wrapper.find('[data-test=notes-none]').text()).toContain(
      'No notes available for Physics yet.',
    );
    await s.wrapper.find('[data-test=pill-english]').trigger('click');
    expect(s.wrapper.findAll('[aria-expanded=true]')).toHaveLength(0);
  });

  it('shows the novel guide first, one theme open at a time', async () => {
    const s = await open(() => library({ novel: NOVEL }));
    expect(s.wrapper.find('[data-test=tab-novel]').attributes('aria-selected')).toBe('true');
    expect(text(s, '[data-test=novel-title]')).toBe('The Lekki Headmaster');
    const intro = s.wrapper.find('.intro').text();
    for (const words of ['by Kabir Alabi Garba', 'Novel', '2021', 'JAMB Set Text']) {
      expect(intro).toContain(words);
    }
    for (const card of [
      'Synopsis',
      'JAMB Exam Tips',
      'Major Themes',
      'Characters',
      'Chapter Summaries',
      'Literary Devices Used',
    ]) {
      expect(s.wrapper.findAll('h3').map((h) => h.text())).toContain(card);
    }
    expect(s.wrapper.text()).toContain('→');
    expect(s.wrapper.find('[data-test=character-0] .avatar').text()).toBe('B');
    expect(s.wrapper.find('[data-test=chapter-0]').text()).toContain('Ch 1');
    expect(s.wrapper.find('[data-test=practise-novel]').exists()).toBe(false);

    const theme = (i: number) => s.wrapper.find(`[data-test=theme-${i}]`);
    await theme(0).find('button').trigger('click');
    expect(theme(0).text()).toContain('Doing right.');
    await theme(1).find('button').trigger('click');
    expect(theme(0).text()).not.toContain('Doing right.');
    expect(theme(1).text()).toContain('Schools change.');
    // A theme, a character and a chapter may be open together.
    await s.wrapper.find('[data-test=character-0] button').trigger('click');
    await s.wrapper.find('[data-test=chapter-0] button').trigger('click');
    expect(s.wrapper.findAll('[aria-expanded=true]')).toHaveLength(3);
    await theme(1).find('button').trigger('click');
    expect(theme(1).text()).not.toContain('Schools change.');
  });

  it('offers the novel questions when the device has them', async () => {
    const s = await open(() =>
      library({ novel: NOVEL, practiceTopics: { english: ['lekki-headmaster'] } }),
    );
    const button = s.wrapper.find('[data-test=practise-novel]');
    expect(button.text()).toBe('Practise Lekki Headmaster Questions');
    await button.trigger('click');
    await flushPromises();
    expect(s.router.currentRoute.value.fullPath).toBe(
      '/exam/practice?subject=english&topic=lekki-headmaster',
    );
  });

  it('moves between the tabs with the arrow keys', async () => {
    const s = await open(() => library({ novel: NOVEL }));
    const tablist = s.wrapper.find('[role=tablist]');
    await tablist.trigger('keydown', { key: 'ArrowRight' });
    expect(s.wrapper.find('[data-test=tab-notes]').attributes('aria-selected')).toBe('true');
    expect(document.activeElement?.id).toBe('library-tab-notes');
    expect(s.wrapper.find('#library-panel-notes').exists()).toBe(true);
    await tablist.trigger('keydown', { key: 'Home' });
    expect(s.wrapper.find('#library-panel-novel').exists()).toBe(true);
  });

  it('says when the library cannot be read and tries again on request', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    const s = await open(() => {
      if (fail) throw new Error('database disk image is malformed');
      return library();
    });
    expect(text(s, '[data-test=library-failed]')).toContain('Your library could not be opened.');
    fail = false;
    await s.wrapper.find('[data-test=library-failed] button').trigger('click');
    await flushPromises();
    expect(s.wrapper.find('[data-test=library-failed]').exists()).toBe(false);
    expect(text(s, '[data-test=notes-count]')).toBe('2 topics available');
  });
});
