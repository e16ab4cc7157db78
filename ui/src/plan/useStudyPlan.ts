import { computed, onMounted, ref, shallowRef } from 'vue';
import { history, type HistoryRow } from '@/bridge/examClient';
import { dailyLog, refreshProgressNow, useProgress, type DayFigure } from '@/bridge/progressClient';
import { useUser } from '@/bridge/userClient';
import { loadTopicLabels, topicLabel } from '@/session/topicLabel';
import {
  dateLine,
  donePercent,
  prepDone,
  subjectSplit,
  thisWeek,
  todayTasks,
  weekRange,
} from './studyPlan';
import { sessionsOn, TODAY_HISTORY_LIMIT } from './todayWork';

/** The week row needs today and the seven days before it. */
const LOG_DAYS = 8;

const logged = (what: string) => (e: unknown) => console.error(`[plan] ${what}`, e);

/** The study plan for this visit, worked out again from the account and the figures. */
export function useStudyPlan() {
  const user = useUser();
  const progress = useProgress();
  const log = shallowRef<Record<string, DayFigure>>({});
  const todaySessions = shallowRef<HistoryRow[]>([]);
  const ready = ref(false);
  const now = new Date();

  onMounted(async () => {
    void loadTopicLabels();
    await refreshProgressNow().catch(logged('could not refresh the figures'));
    log.value = await dailyLog(LOG_DAYS).catch((e: unknown) => {
      logged('could not read the daily log')(e);
      return {};
    });
    const rows = await history({ limit: TODAY_HISTORY_LIMIT }).catch((e: unknown) => {
      logged('could not read the sessions')(e);
      return [];
    });
    todaySessions.value = sessionsOn(rows, progress.value.today);
    ready.value = true;
  });

  const tasks = computed(() =>
    todayTasks({
      weekday: now.getDay(),
      subjects: user.value.subjects,
      weakTopics: progress.value.weakTopics,
      todaySessions: todaySessions.value,
      topicLabel,
    }),
  );

  return {
    user,
    progress,
    ready,
    tasks,
    doneCount: computed(() => tasks.value.filter((t) => t.done).length),
    donePct: computed(() => donePercent(tasks.value)),
    prep: computed(() =>
      prepDone(user.value.examDate, user.value.daysToExam, user.value.createdOn),
    ),
    dateLine: dateLine(now),
    weekRange: computed(() => weekRange(progress.value.thisWeek)),
    week: computed(() => thisWeek(progress.value.today, progress.value.thisWeek, log.value)),
    split: computed(() => subjectSplit(user.value.subjects, progress.value.weakTopics)),
    xpShare: computed(() => (progress.value.xp % 500) / 500),
  };
}
