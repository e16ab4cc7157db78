import { createApp, type App as VueApp } from 'vue';
import { createWebHistory, type Router, type RouterHistory } from 'vue-router';
import App from '@/App.vue';
import { invoke, listen } from '@/bridge/ipc';
import { createBootGate, type BootGate } from './bootGate';
import { showDatabaseNotice } from './databaseNotice';
import { handleDesktopLinks, handleLink } from './links';
import { resumePendingBattle } from './pendingBattle';
import { detectPlatform, type Platform } from './platform';
import { createAppRouter } from './router';
import { restoreSession } from '@/bridge/authClient';
import { onDatabaseReplaced } from '@/bridge/databaseClient';
import { initNetwork } from '@/bridge/networkClient';
import { refreshProgress } from '@/bridge/progressClient';
import { refreshQuestionStats } from '@/bridge/questionsClient';
import { refreshSyncCounts, syncNow } from '@/bridge/syncClient';
import { isLoggedIn, refreshAccount } from '@/bridge/userClient';
import { setSignOutRouter } from './services';

export interface BootOptions {
  /** Router history; the page's own address history by default. */
  history?: RouterHistory;
  /** Where to mount the root screen, or false to leave it unmounted. */
  mount?: string | Element | false;
  /** The address the page was opened with. */
  pageAddress?: string;
}

export interface Booted {
  app: VueApp;
  router: Router;
  gate: BootGate;
  platform: Platform;
  /** Settles when the start-up task has released the gate. */
  startup: Promise<void>;
  /** Settles when the links the process started with have been handled. */
  startLinks: Promise<void>;
  /** Removes the window listeners (tests boot more than once per page). */
  stop(): void;
}

const logBoot = (error: unknown) => console.error('[boot]', error);
const logSync = (error: unknown) => console.error('[sync]', error);

/** Waits for every task, then fails with the first failure, if any. */
async function allFinished(tasks: Promise<unknown>[]): Promise<void> {
  const results = await Promise.allSettled(tasks);
  const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  if (failed) throw failed.reason;
}

async function runStartupTask(gate: BootGate): Promise<void> {
  initNetwork().catch(logBoot);
  try {
    if (await restoreSession()) {
      await allFinished([refreshProgress(), refreshQuestionStats(), refreshSyncCounts()]);
      syncNow().catch(logSync);
    }
  } catch (error) {
    logBoot(error);
  } finally {
    // The guard reads the account mirror: make sure it holds what the restore left.
    await refreshAccount();
    gate.release();
    // A damaged database found by the restore was replaced: say so on whatever screen opens.
    void showDatabaseNotice();
  }
}

/**
 * Follows "kestrelapp:" links: subscribes first, then handles the links the
 * process started with (sent before anyone listened). One queue keeps every
 * delivery strictly after the previous one.
 */
async function followDesktopLinks(): Promise<void> {
  let queue = Promise.resolve();
  const enqueue = (links: unknown) => {
    queue = queue.then(() => handleDesktopLinks(links)).catch(logBoot);
    return queue;
  };
  try {
    await listen('deep-link://new-url', enqueue);
  } catch (error) {
    logBoot(error);
  }
  // A failing query counts as no links at all.
  const current = await invoke('plugin:deep-link|get_current').catch(() => null);
  await enqueue(current);
}

/** The start-up order of the interface; runs once per page load. */
export function boot(options: BootOptions = {}): Booted {
  const platform = detectPlatform();
  // The database is native to the core, so no in-page engine needs loading here.

  const gate = createBootGate();
  const router = createAppRouter(options.history ?? createWebHistory('/'), gate);
  const app = createApp(App, { platform });
  app.use(router);
  setSignOutRouter(router).catch(logBoot);
  onDatabaseReplaced(() => void showDatabaseNotice()).catch(logBoot);

  void handleLink(options.pageAddress ?? window.location.href);

  router.afterEach((_to, _from, failure) => {
    if (failure) return;
    setTimeout(() => {
      resumePendingBattle(router).catch(logBoot);
    }, 0);
  });

  const startup = runStartupTask(gate);

  // Push notifications are not offered on the desktop: nothing to watch.

  const onVisibility = () => {
    if (document.visibilityState === 'visible' && isLoggedIn()) syncNow().catch(logSync);
  };
  document.addEventListener('visibilitychange', onVisibility);

  const startLinks = platform === 'desktop' ? followDesktopLinks() : Promise.resolve();

  if (options.mount !== false) app.mount(options.mount ?? '#app');

  return {
    app,
    router,
    gate,
    platform,
    startup,
    startLinks,
    stop: () => document.removeEventListener('visibilitychange', onVisibility),
  };
}
