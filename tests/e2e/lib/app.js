// Starting the real Kestrel window under WebKitWebDriver, and launching it a
// second time beside a running one.
import fs from 'node:fs';
import { createSession, startDriver } from './driver.js';
import { freshHomeEnv, homeEnv, kestrelBin, requireDisplaySession } from './env.js';
import { startOfflineDriver } from './netns/driver.js';
import { descendantRunning, endProcess } from './procfs.js';
import { run } from './process.js';

const SESSION_TIMEOUT_MS = 30000;

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms waiting for ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Starts the app with a fresh HOME/XDG data, or in the `home` of an earlier app
// to restart it. `args` come after "--automation", which lets the driver take
// over the window. `env` adds variables (the stub browser's, for example).
// `offline` runs the driver and the app in a network namespace with only
// loopback, where the machine really has no network. `cpus` ("0,1") starts the
// window under taskset, so it and every process it starts (the web process
// among them) run only on those cores, as on a small laptop.
export async function launchApp({
  args = [],
  env: extraEnv = {},
  home: reuse,
  offline = false,
  cpus,
} = {}) {
  requireDisplaySession();
  if (!fs.existsSync(kestrelBin)) throw new Error(`${kestrelBin} is not built`);
  const { home, env: baseEnv } = reuse ? homeEnv(reuse) : freshHomeEnv();
  const env = { ...baseEnv, ...extraEnv };
  const log = process.env.KESTREL_E2E_DRIVER_LOG === '1';
  const wd = offline ? await startOfflineDriver({ env, log }) : await startDriver({ env, log });
  let driver;
  try {
    // A window that never reaches the driver (for example because a stray
    // instance holds the single-instance name) must fail the test, not hang it.
    driver = await withTimeout(
      createSession(
        wd.url,
        cpus
          ? { binary: 'taskset', args: ['-c', cpus, kestrelBin, '--automation', ...args] }
          : { binary: kestrelBin, args: ['--automation', ...args] },
      ),
      SESSION_TIMEOUT_MS,
      'the window to accept the driver session',
    );
  } catch (err) {
    await endProcess(descendantRunning(wd.child.pid, kestrelBin));
    await wd.stop();
    throw err;
  }
  // The driver started the window; keep its id so stop() can make sure it is
  // gone, or the next app would find this one holding the single-instance name.
  const pid = descendantRunning(wd.child.pid, kestrelBin);
  return {
    driver,
    env,
    home,
    pid,
    // Launches the binary once more in the same session, display and bus.
    launchAgain: (againArgs, options = {}) => run(kestrelBin, againArgs, { env, ...options }),
    async stop() {
      try {
        await driver.quit();
      } catch {
        // The window may already be gone; the driver is stopped below either way.
      }
      await wd.stop();
      await endProcess(pid);
    },
  };
}
