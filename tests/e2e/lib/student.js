// A signed-in student with a finished setup and the question bank on the
// device: the starting point of every study journey. Signing in goes the real
// way (stub browser and a second launch); the setup, which the sign-in journeys
// already drive through its screen, is saved through the bridge.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { launchApp } from './app.js';
import { clickButton, core, coreState, waitForInterface, waitForShown } from './page.js';
import { waitFor } from './process.js';
import { stubBrowser } from './signin.js';

// A store's snapshot once `check` holds for it; a time-out says what it was.
export async function stateWhen(driver, target, check, { what, timeout = 30000 } = {}) {
  let last;
  try {
    return await waitFor(
      async () => {
        last = await coreState(driver, target);
        return check(last) ? last : false;
      },
      { timeout, what: what ?? `the "${target}" store` },
    );
  } catch (err) {
    throw new Error(`${err.message}; "${target}" was ${JSON.stringify(last)}`);
  }
}

// Rows of a student's own database in the app's `home` (by their user id),
// read with the sqlite3 shell, read only: what waits on the device (its
// outbox, say) without asking the app, which may be offline or stopped.
export function deviceRows(home, userId, sql) {
  const name = `ks_${userId.replace(/[^A-Za-z0-9]/g, '')}SQLite.db`;
  const file = path.join(home, '.local/share/ng.kestrelapp.desktop/db', name);
  if (!fs.existsSync(file)) throw new Error(`no database of ${userId} at ${file}`);
  const out = execFileSync('sqlite3', ['-readonly', '-json', file, sql], { encoding: 'utf8' });
  return out.trim() ? JSON.parse(out) : [];
}

// A day `days` from today in the machine's time zone, as YYYY-MM-DD.
function dayFromToday(days) {
  const d = new Date();
  d.setDate(d.getDate() + days);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// Starts the app in a fresh HOME (or the `home` of an earlier, signed-out app)
// and signs `student` in against `server`; resolves with the running app on the
// main layout, its bank downloaded for `subjects` and its setup delivered to the
// server. The session bus holds one sign-in at a time, so a second student on
// the same bus means the first signs out first. `cpus` pins the app to those
// cores (launchApp).
export async function signedInStudent({
  student,
  subjects = ['english', 'mathematics', 'physics', 'chemistry'],
  targetScore = 280,
  home,
  cpus,
}) {
  const browser = stubBrowser(student);
  const app = await launchApp({ env: browser.env, home, cpus });
  try {
    const { driver } = app;
    await waitForInterface(driver);
    await driver.get('kestrel://app/auth');
    await clickButton(driver, 'Continue with Google', { timeout: 20000 });
    await browser.waitForDelivery(1);
    await stateWhen(driver, 'user', (u) => u.isLoggedIn, { what: 'the sign-in to finish' });

    await core(driver, 'user', 'saveSetup', {
      subjects,
      examDate: dayFromToday(90),
      targetScore,
    });
    // Fire and forget: a first download can outlast the driver's script time-out.
    await driver.executeScript(
      "window.__KESTREL_IPC__.invoke('core', { target: 'sync', op: 'syncNow', args: {} }).catch(() => {});",
    );
    await stateWhen(
      driver,
      'sync',
      (s) => s.phase === 'complete' && !s.isSyncing && s.pendingCount === 0,
      { what: 'the bank download and the setup delivery', timeout: 60000 },
    );
    const questions = await stateWhen(
      driver,
      'questions',
      (q) => subjects.every((s) => (q.questionCounts?.[s] ?? 0) > 0),
      { what: 'questions in every chosen subject' },
    );
    await driver.get('kestrel://app/home');
    await waitForShown(driver, '#main-layout', { timeout: 20000 });
    return { app, browser, questionCounts: questions.questionCounts };
  } catch (err) {
    await app.stop();
    throw err;
  }
}

// A second student whose screen the test never looks at: signed in straight
// with the server (auto-approve), as the browser and another machine's app
// would. Resolves with their token and `call(method, path, body)` on the API.
export async function signInOnServer(url, email, { name } = {}) {
  const verifier = crypto.randomBytes(32).toString('base64url');
  const challenge = crypto.createHash('sha256').update(verifier).digest('base64url');
  const start = await fetch(
    `${url}/auth/desktop/start?state=e2e${Date.now()}&challenge=${challenge}&email=${encodeURIComponent(email)}` +
      (name ? `&name=${encodeURIComponent(name)}` : ''),
    { redirect: 'manual' },
  );
  const link = start.headers.get('location') ?? '';
  const code = new URL(link).searchParams.get('code');
  const res = await fetch(`${url}/api/auth/desktop/exchange`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ code, verifier }),
  });
  const body = await res.json();
  if (!res.ok) throw new Error(`sign-in answered ${res.status}: ${JSON.stringify(body)}`);
  const call = async (method, path, payload) => {
    const r = await fetch(`${url}/api${path}`, {
      method,
      headers: { authorization: `Bearer ${body.token}`, 'content-type': 'application/json' },
      body: payload === undefined ? undefined : JSON.stringify(payload),
    });
    const answer = await r.json().catch(() => null);
    if (!r.ok) throw new Error(`${method} ${path} answered ${r.status}: ${JSON.stringify(answer)}`);
    return answer;
  };
  return { token: body.token, call };
}
