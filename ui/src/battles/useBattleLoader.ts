import { onBeforeUnmount, ref, shallowRef, watch, type ComputedRef } from 'vue';
import { ApiError } from '@/bridge/errors';
import { loadBattle, type Battle } from '@/bridge/battlesClient';

/** After a load, the next one comes this much later: quickly while something is about to change. */
export function reloadDelay(battle: Battle): number | null {
  if (battle.state === 'closed') return null;
  return battle.state === 'lobby' || battle.state === 'waiting' ? 5000 : 15000;
}

/** What the student reads when the first load failed. */
export function loadFailureText(error: unknown): string {
  if (error instanceof ApiError && error.status === 404) {
    return 'No battle with that code. Check it and try again.';
  }
  if (error instanceof ApiError && error.status === 0) {
    return "You're offline. Battles need an internet connection.";
  }
  return error instanceof Error && error.message ? error.message : 'Could not load this battle.';
}

/**
 * One battle kept fresh while its screen is up: loads on entry, again on the
 * reload schedule, and in the lobby as soon as the server's start time comes.
 * `onOpened` hears a live battle turning from lobby to ready.
 */
export function useBattleLoader(code: string, now: ComputedRef<number>, onOpened: () => void) {
  const battle = shallowRef<Battle | null>(null);
  const error = ref<string | null>(null);
  let timer: ReturnType<typeof setTimeout> | null = null;
  let loading = false;
  let gone = false;

  function schedule(delay: number | null) {
    if (timer) clearTimeout(timer);
    timer = delay === null || gone ? null : setTimeout(() => void load(), delay);
  }

  async function load(): Promise<void> {
    if (loading || gone) return;
    loading = true;
    try {
      const next = await loadBattle(code);
      if (gone) return;
      const before = battle.value?.state;
      battle.value = next;
      error.value = null;
      schedule(reloadDelay(next));
      if (before === 'lobby' && next.state === 'ready') onOpened();
    } catch (e) {
      if (gone) return;
      // Later failures keep what is on screen and try again on the schedule.
      if (!battle.value) error.value = loadFailureText(e);
      else schedule(reloadDelay(battle.value));
    } finally {
      loading = false;
    }
  }

  // In the lobby the start is awaited to the second, not to the next 5-second load.
  watch(now, (t) => {
    const b = battle.value;
    if (b?.state === 'lobby' && b.startsAt !== null && b.startsAt - t <= 0) void load();
  });

  /** Takes a record answered by another call (join, end) as the latest load. */
  function replace(next: Battle) {
    battle.value = next;
    schedule(reloadDelay(next));
  }

  onBeforeUnmount(() => {
    gone = true;
    if (timer) clearTimeout(timer);
  });
  void load();
  return { battle, error, load, replace };
}
