import { flushPromises } from '@vue/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { resetMirrors } from '@/bridge/mirror';
import { mountScreen, type Screen } from '@/testing/screen';
import StudyPlanView from './StudyPlanView.vue';

// Hooks for end-to-end tests: #plan-screen; [data-test=set-exam-date], [data-test=days-left],
// [data-test=prep-done], [data-test=done-today], [data-test=task-{drill|practice-<id>|mock}],
// [data-test=day-<date>].

// The core's study calendar: which day is today and this week's days.
const TODAY = '2026-03-03';
const WEEK = [
  '2026-03-01',
  '2026-03-02',
  TODAY,
  '2026-03-04',
  '2026-03-05',
  '2026-03-06',
  '2026-03-07',
];

let screen: Screen | null = null;
afterEach(() => {
  screen?.wrapper.unmount();
  screen = null;
  resetMirrors();
});

async function open(user: Record<string, unknown>, sessions: unknown[] = []) {
  screen = await mountScreen(StudyPlanView, '/plan', {
    user: { isLoggedIn: true, hasSetup: true, subjects: ['english', 'physics'], ...user },
    stores: {
      progress: { xp: 620, level: 2, xpToNextLevel: 380, streak: 3, today: TODAY, thisWeek: WEEK },
    },
    prepare: (bridge) => {
      bridge.operation('progress', 'refresh', () => null);
      bridge.operation('questions', 'topicLabels', () => ({}));
      bridge.operation('progress', 'dailyLog', () => ({
        [TODAY]: { questions: 14, correct: 9 },
      }));
      bridge.operation('exam', 'history', () => sessions);
    },
  });
  await flushPromises();
  return screen;
}

describe('study plan', () => {
  it('asks for the exam date and shows nothing else without one', async () => {
    const s = await open({ examDate: null, daysToExam: null });
    expect(s.wrapper.find('[data-test=set-exam-date]').text()).toContain('Set your exam date');
    expect(s.wrapper.find('[data-test=set-exam-date] a').attributes('href')).toBe('/setup');
    expect(s.wrapper.findAll('section')).toHaveLength(1);
    expect(s.wrapper.find('[data-test=days-left]').exists()).toBe(false);
  });

  it('ticks off the practice submitted today and marks today in the week', async () => {
    const subjects = ['english', 'physics'];
    const s = await open({ examDate: '2099-01-01', daysToExam: 30 }, [
      {
        id: 'a',
        type: 'practice',
        subjects: [subjects[new Date().getDay() % 2]],
        submitted_at: '2026-03-03T10:00:00Z',
        study_date: TODAY,
        correct: 5,
        total: 10,
      },
      {
        id: 'b',
        type: 'practice',
        subjects,
        submitted_at: '2001-01-01T10:00:00Z',
        study_date: '2001-01-01',
        correct: 5,
        total: 10,
      },
    ]);
    expect(s.wrapper.find('[data-test=prep-done]').text()).toBe('67%');
    const weekend = [0, 6].includes(new Date().getDay());
    expect(s.wrapper.find('[data-test=done-today]').text()).toBe(`1/${weekend ? 3 : 2} done today`);
    expect(s.wrapper.find(`[data-test=day-${TODAY}]`).text()).toContain('14 Qs');
    expect(s.wrapper.text()).toContain('1 Mar – 7 Mar');
    expect(s.wrapper.text()).toContain('620 XP total · 380 XP to Level 3');
    expect(s.bridge.callsOf('exam', 'history')[0]?.args.args).toEqual({ limit: 30 });
  });
});
