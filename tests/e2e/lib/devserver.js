// Hook for the tests that need the API stand-in: starts kestrel-devserver on a
// free loopback port and stops it afterwards. The app reaches it through the
// base URL compiled into the build, so callers pass the port the build expects
// (8787 by default) until the app can be pointed elsewhere.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { devServerBin, repoRoot } from './env.js';
import { stopChild, waitFor } from './process.js';

export function devServerAvailable() {
  return fs.existsSync(devServerBin);
}

export async function startDevServer({
  port = 8787,
  args = ['--auto-approve', '--dev-controls'],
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
      path.join(repoRoot, 'server/data'),
      ...args,
    ],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  const url = `http://127.0.0.1:${port}`;
  await waitFor(
    async () => {
      if (child.exitCode !== null) throw new Error(`kestrel-devserver exited (${child.exitCode})`);
      // Any HTTP answer means it listens; the path need not exist.
      const res = await fetch(`${url}/`).catch(() => null);
      return res !== null;
    },
    { timeout: 10000, what: 'kestrel-devserver to listen' },
  );
  return { url, child, stop: () => stopChild(child) };
}
