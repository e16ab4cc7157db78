import { computed, onMounted, onUnmounted, ref, shallowRef } from 'vue';
import {
  activeSummary,
  abandon,
  history,
  type ActiveSummary,
  type HistoryRow,
} from '@/bridge/examClient';
import { weeklyLeaderboard, type RankRow } from '@/bridge/leaderboardClient';
import { isOnline } from '@/bridge/networkClient';
import { refreshProgressNow, useProgress } from '@/bridge/progressClient';
import { useUser } from '@/bridge/userClient';
import { useWords } from '@/bridge/wordsClient';
import { sessionsOn, TODAY_HISTORY_LIMIT } from '@/plan/todayWork';
import { confirmDiscard } from '@/session/confirmDiscard';
import { loadTopicLabels, topicLabel } from '@/session/topicLabel';
import { markDrawn, markEntered } from '@/shell/screenMarks';
import { nameParts, rankingRows, scoreTrend, subjectRows, timeLeft } from './dashboard';
import { todayPlan } from './todayPlan';

/** How often the time left of an unfinished session is brought up to date. */
export const CLOCK_MS = 30_000;

const logged = (what: string) => (e: unknown) => console.error(`[home] ${what}`, e);

/**
 * What the dashboard shows, read from the stores and worked out for one visit:
 * the figures are refreshed on entry, the ranking asked for once, and the
 * clock ticks while the screen is shown.
 */
export function useDashboard() {
  const user = useUser();
  const progress = useProgress();
  const words = useWords();
  const now = ref(Date.now());
  const active = shallowRef<ActiveSummary | null>(null);
  const ranking = shallowRef<RankRow[]>([]);
  const rankingLoading = ref(false);
  /** The latest submitted sessions, for what today's plan has done. */
  const recent = shallowRef<HistoryRow[]>([]);
  let clock: ReturnType<typeof setInterval> | undefined;

  async function loadRanking(): Promise<void> {
    if (!isOnline()) return;
    rankingLoading.value = true;
    try {
      ranking.value = await weeklyLeaderboard();
    } catch {
      // the board is a nicety: without it the screen says there is no ranking yet
    } finally {
      rankingLoading.value = false;
    }
  }

  markEntered('dashboard');
  onMounted(() => {
    const figures = refreshProgressNow().catch(logged('could not refresh the figures'));
    const summary = activeSummary().then(
      (s) => (active.value = s),
      logged('could not read the unfinished exam'),
    );
    const sessions = history({ limit: TODAY_HISTORY_LIMIT }).then(
      (rows) => (recent.value = rows),
      logged('could not read the sessions'),
    );
    void loadTopicLabels();
    clock = setInterval(() => (now.value = Date.now()), CLOCK_MS);
    void markDrawn('dashboard', [figures, summary, sessions, loadRanking()]);
  });
  onUnmounted(() => clearInterval(clock));

  async function discard(): Promise<void> {
    const session = active.value;
    if (!session) return;
    if (!(await confirmDiscard(session.answered, session.total))) return;
    try {
      await abandon();
      active.value = null;
    } catch (e) {
      logged('could not discard the exam')(e);
    }
  }

  const plan = computed(() => {
    const w = words.value;
    const p = progress.value;
    const attempts: Record<string, number> = {};
    for (const [id, f] of Object.entries(p.subjectStats)) attempts[id] = f.attempted;
    return todayPlan({
      weekStart: p.lastSevenDays[0] ?? p.today,
      subjects: user.value.subjects,
      subjectAttempts: attempts,
      weeklyScores: p.weeklyScores,
      todaySessions: sessionsOn(recent.value, p.today),
      weakTopics: p.weakTopics,
      totalSessionsCompleted: p.totalSessionsCompleted,
      streak: p.streak,
      words: {
        disabled: w.disabled,
        todayStatus: w.todayStatus,
        dueCount: w.dueCount,
        learnedCount: w.learnedCount,
        result: w.results[w.today] ?? null,
      },
      topicLabel,
    });
  });

  return {
    user,
    progress,
    words,
    now,
    active,
    rankingLoading,
    discard,
    plan,
    name: computed(() => nameParts(user.value.name)),
    subjects: computed(() => subjectRows(user.value.subjects, progress.value.subjectStats)),
    trend: computed(() => scoreTrend(progress.value.weeklyScores)),
    ranking: computed(() => rankingRows(ranking.value)),
    offline: computed(() => !isOnline()),
    timeLeft: computed(() => (active.value ? timeLeft(active.value, now.value) : null)),
  };
}

export type Dashboard = ReturnType<typeof useDashboard>;
