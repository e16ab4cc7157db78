// The real kestrel-core behind the page's bridge: each `invoke` is one JSON
// line on the core's stdin, its answer the line with the same id, and the
// core's events reach `listen` handlers as the window's dispatcher would
// deliver them. So the page's own clients run unchanged against the core the
// app ships, with only the transport swapped. Beside it, the dev server the
// core reaches at the API address compiled into the build.
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import type { KestrelIpc } from '@/bridge/ipc';

const uiDir = path.resolve(import.meta.dirname, '..');
export const repoRoot = path.resolve(uiDir, '..');
export const binDir = path.resolve(process.env.KESTREL_BIN_DIR || path.join(repoRoot, 'build/bin'));

/** The API address the build compiled in; ctest passes the cache variable's value. */
export const apiBase = process.env.KESTREL_API_BASE_URL || 'http://127.0.0.1:8787/api';

/** A throw-away folder inside the test session's own, so its clean-up removes it. */
export function tempDir(prefix: string): string {
  const base = process.env.KESTREL_SESSION_ROOT || os.tmpdir();
  return fs.mkdtempSync(path.join(base, `${prefix}-`));
}

interface Waiting {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

type Listener = { event: string; handler: (payload: unknown) => void };

export class CoreBridge implements KestrelIpc {
  readonly desktop = true;
  private readonly child: ChildProcess;
  private readonly waiting = new Map<number, Waiting>();
  private readonly listeners = new Map<number, Listener>();
  private readonly exited: Promise<void>;
  private nextId = 1;
  private nextListener = 1;

  constructor(home: string) {
    const dirs = {
      HOME: home,
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
    };
    for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true });
    this.child = spawn(path.join(binDir, 'kestrel-core'), [], {
      env: { ...process.env, ...dirs },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    this.exited = new Promise((resolve) => this.child.once('exit', () => resolve()));
    this.child.once('exit', (code, signal) => {
      for (const w of this.waiting.values()) w.reject(`kestrel-core ended (${code ?? signal})`);
      this.waiting.clear();
    });
    createInterface({ input: this.child.stdout! }).on('line', (line) => this.onLine(line));
  }

  invoke(cmd: string, args: object = {}): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.child.stdin!.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<number> {
    const id = this.nextListener++;
    this.listeners.set(id, { event, handler });
    return id;
  }

  async unlisten(_event: string, id: number): Promise<void> {
    this.listeners.delete(id);
  }

  /** The payload of the next event named `event` that `match` accepts. */
  nextEvent(event: string, match: (payload: unknown) => boolean = () => true): Promise<unknown> {
    return new Promise((resolve) => {
      const id = this.nextListener++;
      this.listeners.set(id, {
        event,
        handler: (payload) => {
          if (!match(payload)) return;
          this.listeners.delete(id);
          resolve(payload);
        },
      });
    });
  }

  /** Asks the core to quit (its orderly stop) and waits until it has. */
  async stop(): Promise<void> {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.stdin!.end(`${JSON.stringify({ id: 0, cmd: 'quit' })}\n`);
    const killer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
    await this.exited;
    clearTimeout(killer);
  }

  private onLine(line: string): void {
    let message: Record<string, unknown>;
    try {
      message = JSON.parse(line) as Record<string, unknown>;
    } catch {
      return;
    }
    if (typeof message.event === 'string') {
      for (const l of [...this.listeners.values()]) {
        if (l.event === message.event) l.handler(message.payload);
      }
      return;
    }
    const w = this.waiting.get(Number(message.id));
    if (!w) return;
    this.waiting.delete(Number(message.id));
    // Like the window's bridge: a failure rejects with the core's one error text.
    if ('error' in message) w.reject(message.error);
    else w.resolve(message.ok);
  }
}

export interface DevServer {
  origin: string;
  stop(): Promise<void>;
}

function portFree(host: string, port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const probe = net.createServer();
    probe.once('error', () => resolve(false));
    probe.listen(port, host, () => probe.close(() => resolve(true)));
  });
}

// The dev server binds its port shared, so one started beside a leftover
// would split the requests between them: a sign-in code made by one and
// exchanged at the other. So it starts only on a free port, waiting while
// another checkout's benchmark holds it, then fails naming the port.
export async function startDevServer(): Promise<DevServer> {
  const url = new URL(apiBase);
  const port = Number(url.port || 80);
  const waitMs = Number(process.env.KESTREL_BENCH_PORT_WAIT || 180) * 1000;
  const deadline = Date.now() + waitMs;
  for (;;) {
    let lastError: unknown = null;
    if (await portFree(url.hostname, port)) {
      // Another program may take the port between the probe and the start.
      try {
        return await spawnDevServer(url);
      } catch (error) {
        lastError = error;
      }
    }
    if (Date.now() > deadline) {
      const why = lastError instanceof Error ? ` (${lastError.message})` : '';
      throw new Error(
        `${url.host} stayed taken for ${waitMs / 1000} s${why}; the build reaches its dev ` +
          'server only there: stop what holds it and run again',
      );
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}

/** kestrel-devserver with the sample content on the build's API port, with test sign-in. */
async function spawnDevServer(url: URL): Promise<DevServer> {
  const child = spawn(
    path.join(binDir, 'kestrel-devserver'),
    [
      ...['--host', url.hostname, '--port', url.port || '80'],
      ...['--data', path.join(repoRoot, 'server/data'), '--data-dir', tempDir('devserver')],
      '--auto-approve',
      '--dev-controls',
    ],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  // Its own start-up line, so another server left on the port never passes for this one.
  await new Promise<void>((resolve, reject) => {
    let out = '';
    child.once('exit', (code) => reject(new Error(`kestrel-devserver exited (${code})`)));
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      if (out.includes('kestrel-devserver listening on')) {
        child.removeAllListeners('exit');
        resolve();
      }
    });
  });
  child.stdout!.resume();
  const gone = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  return {
    origin: url.origin,
    stop: async () => {
      if (child.exitCode !== null || child.signalCode !== null) return;
      child.kill('SIGTERM');
      await gone;
    },
  };
}

/** The browser's part of sign-in: the start page approves `email` and redirects to the app's link. */
export function approve(startUrl: string, email: string): Promise<string> {
  const at = startUrl.indexOf('/auth/desktop/start');
  if (at < 0) throw new Error(`not a start address: ${startUrl}`);
  const address = `${new URL(apiBase).origin}${startUrl.slice(at)}&email=${encodeURIComponent(email)}`;
  return new Promise((resolve, reject) => {
    http
      .get(address, (res) => {
        res.resume();
        const link = res.headers.location;
        if (res.statusCode === 302 && link) resolve(link);
        else reject(new Error(`start page answered ${res.statusCode}`));
      })
      .on('error', reject);
  });
}
