// Hook for the tests that need the API stand-in: starts kestrel-devserver on a
// loopback port and stops it afterwards. The app reaches it through the base
// URL compiled into the build, so callers pass the port the build expects
// (8787 by default).
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { devServerBin, makeTempDir, repoRoot } from './env.js';
import { stopChild } from './process.js';

export function devServerAvailable() {
  return fs.existsSync(devServerBin);
}

// `dataDir` holds the server's own database (students, tokens); pass the same
// folder again to restart the server with what it knew. `content` is the bank,
// library and words it serves.
export async function startDevServer({
  port = 8787,
  args = ['--auto-approve', '--dev-controls'],
  dataDir = makeTempDir('devserver'),
  content = path.join(repoRoot, 'server/data'),
} = {}) {
  if (!devServerAvailable()) throw new Error(`${devServerBin} is not built`);
  const child = spawn(
    devServerBin,
    [
      '--host',
      '127.0.0.1',
      '--port',
      String(port),
      '--data',
      content,
      '--data-dir',
      dataDir,
      ...args,
    ],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const url = `http://127.0.0.1:${port}`;
  // Its own start-up line, not just any answer on the port: another server
  // left on the same port must not pass for this one.
  await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(
      () => fail(new Error('timed out waiting for kestrel-devserver')),
      10000,
    );
    function fail(err) {
      clearTimeout(timer);
      child.kill('SIGKILL');
      reject(err);
    }
    child.once('exit', (code) => fail(new Error(`kestrel-devserver exited (${code})`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('kestrel-devserver listening on')) {
        clearTimeout(timer);
        child.removeAllListeners('exit');
        resolve();
      }
    });
  });
  child.stdout.resume();
  return {
    url,
    child,
    dataDir,
    stop: () => stopChild(child),
    dev: (route, body) => devControl(url, route, body),
  };
}

// Calls one of the server's /_dev/ test controls; resolves with its JSON answer.
// Whether nothing listens on 127.0.0.1:`port` right now.
export function portFree(port) {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.once('error', () => resolve(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
}

// startDevServer on the build's port once it is free: the app reaches its
// server only there, and another checkout's tests or benchmarks may hold it
// for a while. Waits up to KESTREL_BENCH_PORT_WAIT seconds (180 by default),
// then fails naming the port, so a run never fails by chance or silently.
export async function startDevServerWhenFree(options = {}) {
  const port = options.port ?? 8787;
  const waitMs = Number(process.env.KESTREL_BENCH_PORT_WAIT || 180) * 1000;
  const deadline = Date.now() + waitMs;
  for (;;) {
    let lastError = null;
    if (await portFree(port)) {
      // Another program may take the port between the check and the start.
      try {
        return await startDevServer({ ...options, port });
      } catch (err) {
        lastError = err;
      }
    }
    if (Date.now() > deadline) {
      throw new Error(
        `127.0.0.1:${port} stayed taken for ${waitMs / 1000} s` +
          (lastError ? ` (${lastError.message})` : '') +
          '; the build reaches its dev server only there: stop what holds it and run again',
      );
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

export async function devControl(url, route, body = {}) {
  const res = await fetch(`${url}/_dev/${route}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body),
  });
  const answer = await res.json().catch(() => null);
  if (!res.ok) throw new Error(`/_dev/${route} answered ${res.status}: ${JSON.stringify(answer)}`);
  return answer;
}

// Rows of the dev server's own database (what the server has learnt), read with
// the sqlite3 shell so a test sees the server's side without going through the app.
export function serverRows(dataDir, sql) {
  const out = execFileSync('sqlite3', ['-json', path.join(dataDir, 'devserver.db'), sql], {
    encoding: 'utf8',
  });
  return out.trim() ? JSON.parse(out) : [];
}
