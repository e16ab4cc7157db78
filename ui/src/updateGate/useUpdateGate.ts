import { onMounted, onUnmounted, ref } from 'vue';
import { readKv, writeKv } from '@/bridge/kv';
import { appVersion } from '@/bridge/appVersion';
import { appConfig } from '@/bridge/updateGateClient';
import { openExternal } from '@/shell/openExternal';
import { WEB_ORIGIN_PUBLIC } from '@/shell/config';
import { gateState, snoozeRecord, SNOOZE_KEY, type GateState } from './updateRules';

/** The check waits this long after start-up, so it never slows the first screen. */
export const CHECK_DELAY_MS = 3000;

/**
 * One check per start: the installed version against what the server allows
 * and offers. Every failure leaves the gate closed and says nothing; the
 * student is never stopped by an update check that could not run.
 */
export function useUpdateGate() {
  const state = ref<GateState>('none');
  const current = ref('');
  const latest = ref('');
  const link = ref(`${WEB_ORIGIN_PUBLIC}/download`);
  // Set once this start's check is over, whatever it found: what was not shown
  // after that will not be shown this start.
  const checked = ref(false);
  let timer: ReturnType<typeof setTimeout> | undefined;

  async function check(): Promise<void> {
    try {
      const version = await appVersion();
      const config = await appConfig();
      if (config.updateUrl) link.value = config.updateUrl;
      latest.value = config.latestVersion;
      current.value = version;
      const snooze = config.latestVersion ? await readKv(SNOOZE_KEY) : null;
      state.value = gateState({
        current: version,
        minVersion: config.minVersion,
        latestVersion: config.latestVersion,
        snooze,
        now: Date.now(),
      });
    } catch {
      // silent by design: see above
    } finally {
      checked.value = true;
    }
  }

  onMounted(() => {
    timer = setTimeout(() => void check(), CHECK_DELAY_MS);
  });
  onUnmounted(() => clearTimeout(timer));

  function openLink(): void {
    openExternal(link.value).catch(() => {
      // the host could not open it; the button stays for another try
    });
  }

  function later(): void {
    state.value = 'none';
    void writeKv(SNOOZE_KEY, snoozeRecord(latest.value, Date.now()));
  }

  return { state, current, latest, checked, openLink, later };
}
