import { computed, onBeforeUnmount, ref } from 'vue';
import { serverNow, useBattles } from '@/bridge/battlesClient';

/**
 * The server's time on screen: `now` moves with a tick every `everyMs` and
 * is corrected by the battles store's clock offset, so a wrong device clock
 * does not move any countdown. The tick stops when the screen goes.
 */
export function useServerClock(everyMs: number) {
  const battles = useBattles();
  const tick = ref(0);
  const timer = setInterval(() => (tick.value += 1), everyMs);
  onBeforeUnmount(() => clearInterval(timer));
  const now = computed(() => {
    void tick.value;
    return serverNow(battles.value.clockOffset);
  });
  /** The server's time at this moment, outside any render. */
  const read = () => serverNow(battles.value.clockOffset);
  return { now, read, tick };
}
