// WebKitWebDriver (and the app it starts) inside a private network namespace
// with only loopback, so the platform's own network monitor reports offline.
// The X display and the session bus stay reachable: both are sockets in the
// file system, which the namespace shares.
import { spawn } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { driverReady } from '../driver.js';
import { driverBin, makeTempDir } from '../env.js';
import { stopChild, waitFor } from '../process.js';

const insideScript = path.join(path.dirname(fileURLToPath(import.meta.url)), 'inside.js');

// Abstract sockets belong to a network namespace; a bus reached through one
// would be lost inside it.
export function assertBusIsAFile(env) {
  const address = env.DBUS_SESSION_BUS_ADDRESS || '';
  if (!/^unix:path=/.test(address)) {
    throw new Error(`the session bus must be a socket file to reach it offline: ${address}`);
  }
}

export async function startOfflineDriver({ env, log = false }) {
  assertBusIsAFile(env);
  const socketPath = path.join(makeTempDir('netns'), 'driver.sock');
  // -r maps the caller to root in a new user namespace, which may own the new
  // network namespace; the loopback device starts down and needs bringing up.
  const child = spawn(
    'unshare',
    [
      '-rn',
      'sh',
      '-c',
      'ip link set lo up && exec "$0" "$@"',
      process.execPath,
      insideScript,
      socketPath,
      driverBin,
      log ? '1' : '0',
    ],
    { env, stdio: ['pipe', 'ignore', 'pipe'] },
  );
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr = (stderr + chunk).slice(-4000)));
  const exited = new Promise((resolve) => child.once('exit', resolve));

  // A loopback port out here that forwards to the driver's socket in there.
  const relay = net.createServer((outside) => {
    const inside = net.connect(socketPath);
    outside.pipe(inside).pipe(outside);
    const drop = () => {
      outside.destroy();
      inside.destroy();
    };
    outside.on('error', drop);
    inside.on('error', drop);
  });
  await new Promise((resolve, reject) => {
    relay.once('error', reject);
    relay.listen(0, '127.0.0.1', resolve);
  });
  const url = `http://127.0.0.1:${relay.address().port}`;
  const stop = async () => {
    relay.close();
    await stopChild(child);
  };
  try {
    await Promise.race([
      waitFor(() => driverReady(url), {
        timeout: 10000,
        what: 'WebKitWebDriver offline to listen',
      }),
      exited.then((code) => {
        throw new Error(`the offline driver exited (${code}): ${stderr}`);
      }),
    ]);
  } catch (err) {
    await stop();
    throw err;
  }
  return { url, child, stop };
}
