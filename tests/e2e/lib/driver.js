// WebKitWebDriver: one driver process per app session, so each app gets the
// environment (HOME, XDG folders) it was started with.
import { spawn } from 'node:child_process';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';
import { driverBin } from './env.js';
import { freePort, stopChild, waitFor } from './process.js';

export async function driverReady(url) {
  // Bounded: a connection cut before any answer can leave fetch waiting for good.
  const res = await fetch(`${url}/status`, { signal: AbortSignal.timeout(2000) });
  if (!res.ok) return false;
  const body = await res.json();
  return body?.value?.ready === true;
}

// Starts the driver; resolves once it answers /status. With `target`
// ("127.0.0.1:PORT") it drives a program already running with that inspector
// address instead of starting one.
export async function startDriver({ env, log = false, target }) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const args = [`--port=${port}`, '--host=local', ...(target ? [`--target=${target}`] : [])];
  const child = spawn(driverBin, args, {
    env,
    stdio: ['ignore', log ? 'inherit' : 'ignore', log ? 'inherit' : 'pipe'],
  });
  let stderr = '';
  child.stderr?.on('data', (chunk) => (stderr = (stderr + chunk).slice(-4000)));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    await Promise.race([
      waitFor(() => driverReady(url), { timeout: 10000, what: 'WebKitWebDriver to listen' }),
      exited.then((code) => {
        throw new Error(`WebKitWebDriver exited (${code}): ${stderr}`);
      }),
    ]);
  } catch (err) {
    await stopChild(child);
    throw err;
  }
  return { url, child, stop: () => stopChild(child) };
}

// Opens a session: the driver starts `binary` with `args` and drives its window.
export async function createSession(driverUrl, { binary, args }) {
  const caps = new Capabilities({
    'webkitgtk:browserOptions': { binary, args },
  });
  const driver = WebDriver.createSession(new Executor(new HttpClient(driverUrl)), caps);
  await driver.getSession();
  return driver;
}

// Opens a session on the program a `target` driver points at.
export async function attachSession(driverUrl) {
  const driver = WebDriver.createSession(
    new Executor(new HttpClient(driverUrl)),
    new Capabilities({}),
  );
  await driver.getSession();
  return driver;
}
