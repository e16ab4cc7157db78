// The page's decoders against what the real kestrel-core answers. Every
// client in src/bridge reads the core's records by field name; both sides
// compile whatever the names are, so only running them together shows that
// they agree. Here the page's own clients call the built core (through the
// JSON-lines host, in place of the window's bridge) with strict decoding on:
// a field the page reads that the core renamed, dropped or changed the kind
// of fails with the field's name. The cases run in order, as one student's
// day: sign-in, setup and bank download first, then each area.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import * as auth from '@/bridge/authClient';
import * as battles from '@/bridge/battlesClient';
import { core, coreState, type StoreTarget } from '@/bridge/core';
import { ShapeError, setStrictDecoding } from '@/bridge/decode';
import * as exam from '@/bridge/examClient';
import { scoreForecast } from '@/bridge/forecastClient';
import { leaderboard } from '@/bridge/leaderboardClient';
import { loadLibrary } from '@/bridge/libraryClient';
import { resetMirrors } from '@/bridge/mirror';
import * as progress from '@/bridge/progressClient';
import * as questions from '@/bridge/questionsClient';
import { readStories } from '@/bridge/storiesClient';
import { readSync, refreshSyncCounts, syncNow } from '@/bridge/syncClient';
import * as tutor from '@/bridge/tutorClient';
import { readUser, saveSetup } from '@/bridge/userClient';
import * as words from '@/bridge/wordsClient';
import { BridgeDouble } from '@/testing/bridgeDouble';
import { FakeExamCore, SESSION_TYPES, questions as fakeQuestions } from '@/testing/examCore';
import { approve, CoreBridge, startDevServer, tempDir, type DevServer } from './coreBridge';

const SUBJECTS = ['english', 'mathematics', 'physics', 'chemistry'];

let server: DevServer;
let bridge: CoreBridge;
let practiceId = '';

async function snapshot(target: StoreTarget): Promise<Record<string, unknown>> {
  return (await coreState(target)) as Record<string, unknown>;
}

beforeAll(async () => {
  setStrictDecoding(true);
  // Waits while another checkout's run holds the build's API port.
  server = await startDevServer();
  bridge = new CoreBridge(tempDir('contract-home'));
  window.__KESTREL_IPC__ = bridge;
  resetMirrors();
  exam.resetExamClient();
}, 240000);

afterAll(async () => {
  await bridge?.stop();
  await server?.stop();
  setStrictDecoding(false);
});

describe('the page against the real core', () => {
  it('signs in through the browser flow', async () => {
    const opened = bridge.nextEvent('shell-open');
    const started = auth.startSignIn();
    const { path } = (await opened) as { path: string };
    expect(await auth.handleAuthCallback(await approve(path, 'contract@example.com'))).toBe(true);
    const completed = await auth.completeSignIn(await started);
    expect(completed.account).not.toBeNull();
    const user = readUser(await snapshot('user'));
    expect(user.isLoggedIn).toBe(true);
    expect(user.userId).not.toBeNull();
  });

  it('saves the setup and downloads the bank', async () => {
    // Any date ahead of today: nothing below depends on how far.
    const examDate = new Date(Date.now() + 90 * 86400000).toISOString().slice(0, 10);
    await saveSetup({ subjects: SUBJECTS, examDate, targetScore: 280 });
    const user = readUser(await snapshot('user'));
    expect(user).toMatchObject({ hasSetup: true, subjects: SUBJECTS, examDate, targetScore: 280 });

    await syncNow({ force: true });
    await refreshSyncCounts();
    expect(readSync(await snapshot('sync')).lastError).toBeNull();

    await questions.refreshQuestionStats();
    const bank = questions.readQuestions(await snapshot('questions'));
    expect(bank.hasQuestions).toBe(true);
    expect(await questions.countQuestions({ subject: 'mathematics' })).toBeGreaterThan(0);
    expect((await questions.subjectTopics('mathematics')).length).toBeGreaterThan(0);
    expect(await questions.fetchTopicLabels()).toHaveProperty('mathematics');
  });

  it('runs a practice session from start to result', async () => {
    const session = await exam.startPractice({ subject: 'mathematics' });
    expect(session?.status).toBe('active');
    const qs = session!.questions!;
    practiceId = session!.id;

    await exam.answer(qs[0]!.id, qs[0]!.correctIndex);
    await exam.toggleFlag(qs[0]!.id);
    await exam.goTo(1);
    await exam.persistNow();
    const live = exam.readExam(await snapshot('exam'));
    expect(live).toMatchObject({ answeredCount: 1, flaggedCount: 1, totalQuestions: qs.length });
    expect(live.session?.currentIndex).toBe(1);
    expect((await exam.activeSummary())?.answered).toBe(1);
    expect((await exam.resumeActive())?.id).toBe(practiceId);

    const submitted = await exam.submitSession();
    expect(submitted?.result?.correct).toBe(1);
    const result = await exam.loadResult(practiceId);
    expect(result?.result?.total).toBe(qs.length);
    expect(result?.xp).toBe(await exam.sessionXp(1, qs.length));
    expect((await exam.history({ limit: 5 }))[0]?.id).toBe(practiceId);
  });

  it('refreshes progress from the submitted session', async () => {
    await progress.refreshProgress();
    const figures = progress.readProgress(await snapshot('progress'));
    expect(figures).toMatchObject({ totalSessionsCompleted: 1, totalAttempted: 1 });
    expect(figures.weeklyScores.map((s) => s.sessionId)).toEqual([practiceId]);
    const log = await progress.dailyLog(7);
    expect(Object.values(log).reduce((n, d) => n + d.questions, 0)).toBe(1);
  });

  it('starts a mock and a weak-area drill', async () => {
    expect((await exam.startMock())?.type).toBe('mock');
    await exam.abandon();
    const drill = await exam.startWeakAreaDrill([{ subject: 'mathematics', topic: 'algebra' }]);
    expect(drill?.type).toBe('weak-areas');
    await exam.abandon();
    expect(exam.readExam(await snapshot('exam')).session).toBeNull();
  });

  it('forecasts the score once every subject has enough answers', async () => {
    const before = await scoreForecast();
    expect(before.ready).toBe(false);
    expect(before.total).toBeNull();
    expect(before.subjects.map((s) => s.subject)).toEqual(SUBJECTS);
    expect(before.subjects[0]).toMatchObject({ answers: 0, answersNeeded: before.minAnswers });

    const mock = await exam.startMock();
    for (const q of mock!.questions!) await exam.answer(q.id, q.correctIndex);
    await exam.submitSession();
    const after = await scoreForecast();
    expect(after.ready).toBe(true);
    expect(after.interval).toBe(80);
    const total = after.total!;
    expect(total.low).toBeLessThanOrEqual(total.point);
    expect(total.high).toBeLessThanOrEqual(400);
    expect(after.subjects.every((s) => s.score !== null && s.answersNeeded === 0)).toBe(true);
  });

  it('reads the library the bank download installed', async () => {
    const library = await loadLibrary();
    expect(library.status).toBe('ready');
    expect(library.novel?.title).not.toBe('');
  });

  it('loads the word feed and records a drill', async () => {
    await words.loadWords(true);
    const state = words.readWords(await snapshot('words'));
    expect(state.hasFeed).toBe(true);
    const today = await words.wordsFor(state.today);
    expect(today.length).toBeGreaterThan(0);
    const known = await words.knownSample(10);
    const quiz = await words.buildDrill(today, [], known, 'contract');
    expect(quiz.length).toBeGreaterThan(0);
    const results = Object.fromEntries(today.map((w) => [w.id, true]));
    const finished = await words.finishDrill(state.today, results, today.length, today.length);
    expect(finished.xp).toBeGreaterThan(0);
    expect((await words.drillResult(state.today))?.total).toBe(today.length);
    expect(await words.isDone(state.today)).toBe(true);
    // Now the words have schedules: the lists that carry them.
    expect((await words.myWords()).map((w) => w.box)).not.toContain(null);
    await words.dueWords(5);
    await words.practiceSet(5);
    await words.buildReview(today, known, 'contract');
    expect(await words.nextDueAfterRight(null, state.today)).not.toBe('');
    expect(await words.highlightParts('a word here', 'word')).toContainEqual({
      text: 'word',
      hit: true,
    });
  });

  it('creates, plays, reviews and lists a battle', async () => {
    expect((await battles.topics('mathematics')).length).toBeGreaterThan(0);
    const created = await battles.createBattle({
      mode: 'squad',
      subjects: ['mathematics'],
      topics: [],
      question_count: 10,
      minutes: 5,
      window_hours: 24,
    });
    expect((await battles.loadBattle(created.code)).code).toBe(created.code);
    const set = await battles.startBattle(created.code);
    expect(set.questions).toHaveLength(10);
    const answers = Object.fromEntries(set.questions.map((q) => [q.id, 0]));
    expect((await battles.submitBattle(created.code, answers)).me).not.toBeNull();
    await battles.endBattle(created.code);
    expect((await battles.reviewBattle(created.code)).questions).toHaveLength(10);
    expect((await battles.fetchList()).map((b) => b.code)).toContain(created.code);
    expect(battles.readBattles(await snapshot('battles')).loaded).toBe(true);
  });

  it('asks the tutor about a question of the practice session', async () => {
    const result = await exam.loadResult(practiceId);
    const thread = await tutor.openThread(result!.questions[0]!.id);
    const reply = await tutor.sendMessage(thread.id, 'Why is this the answer?');
    expect(reply.role).toBe('assistant');
  });

  it('reads the stories feed and the leaderboard', async () => {
    await core('stories', 'fetch');
    expect(readStories(await snapshot('stories')).loaded).toBe(true);
    expect((await leaderboard('week')).entries.length).toBeGreaterThan(0);
  });

  // The same decoders fail on a record one renamed field away from the core's.
  it.each([
    ['exam', 'answeredCount', exam.readExam],
    ['progress', 'weeklyScores', progress.readProgress],
    ['user', 'hasSetup', readUser],
    ['words', 'todayWords', words.readWords],
    ['sync', 'lastError', readSync],
  ] as const)('names the field when %s.%s is renamed', async (target, from, read) => {
    const state = await snapshot(target);
    expect(() => read(state)).not.toThrow();
    const { [from]: value, ...rest } = state;
    const renamed = { ...rest, [`${from}Renamed`]: value };
    expect(() => read(renamed)).toThrow(new ShapeError(`${target}.${from}: missing`));
  });

  it('names the field of a nested record that changed its kind', async () => {
    const result = (await core('exam', 'loadResult', { sessionId: practiceId })) as {
      result: Record<string, unknown>;
    };
    result.result.score400 = String(result.result.score400);
    await expect(exam.loadResult(practiceId)).resolves.not.toBeNull();
    const fake = new BridgeDouble();
    fake.operation('exam', 'loadResult', () => result);
    window.__KESTREL_IPC__ = fake;
    try {
      await expect(exam.loadResult(practiceId)).rejects.toThrow(
        'exam.loadResult.result.score400: expected a number, got a string',
      );
    } finally {
      window.__KESTREL_IPC__ = bridge;
    }
  });
});

// The screens' tests run against FakeExamCore, which re-states the core's
// session rules; here it is held to what the real core does.
describe('the page’s exam double against the real core', () => {
  it('has the core’s table of session types', async () => {
    exam.resetExamClient();
    expect(await exam.loadSessionTypes()).toEqual(SESSION_TYPES);
  });

  it.each([{}, { limit: 0 }, { limit: 5 }, { limit: -3 }, { limit: 1000 }])(
    'sizes a practice session as the core does (%o)',
    async (filter) => {
      const available = await questions.countQuestions({ subject: 'mathematics' });
      const real = await exam.startPractice({ subject: 'mathematics', ...filter });
      await exam.abandon();

      const double = new BridgeDouble();
      double.setState('user', { subjects: SUBJECTS });
      const fake = new FakeExamCore(double);
      fake.bank = fakeQuestions(available);
      const faked = (await double.invoke('core', {
        target: 'exam',
        op: 'startPractice',
        args: { subject: 'mathematics', ...filter },
      })) as { questions: unknown[] };
      expect(faked.questions.length).toBe(real!.questions!.length);
    },
  );
});
