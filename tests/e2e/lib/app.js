// Starting the real Kestrel window under WebKitWebDriver, and launching it a
// second time beside a running one.
import fs from 'node:fs';
import { createSession, startDriver } from './driver.js';
import { freshHomeEnv, kestrelBin, requireDisplaySession } from './env.js';
import { childRunning, endProcess } from './procfs.js';
import { run } from './process.js';

// Starts the app with a fresh HOME/XDG data. `args` come after "--automation",
// which lets the driver take over the window. `env` adds variables (for example
// the dev server's address once tests use it).
export async function launchApp({ args = [], env: extraEnv = {} } = {}) {
  requireDisplaySession();
  if (!fs.existsSync(kestrelBin)) throw new Error(`${kestrelBin} is not built`);
  const { home, env: baseEnv } = freshHomeEnv();
  const env = { ...baseEnv, ...extraEnv };
  const wd = await startDriver({ env, log: process.env.KESTREL_E2E_DRIVER_LOG === '1' });
  let driver;
  try {
    driver = await createSession(wd.url, { binary: kestrelBin, args: ['--automation', ...args] });
  } catch (err) {
    await wd.stop();
    throw err;
  }
  // The driver started the window; keep its id so stop() can make sure it is
  // gone, or the next app would find this one holding the single-instance name.
  const pid = childRunning(wd.child.pid, kestrelBin);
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
