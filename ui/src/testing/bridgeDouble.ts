import type { KestrelIpc } from '@/bridge/ipc';

type Handler = (args: Record<string, unknown>) => unknown;

/** An operation answered by the test: `resolve`/`reject` settle the oldest waiting call. */
export interface HeldOperation {
  waiting: { resolve: (value: unknown) => void; reject: (error: unknown) => void }[];
  resolve(value?: unknown): void;
  reject(error: unknown): void;
}

export interface BridgeCall {
  cmd: string;
  args: Record<string, unknown>;
}

/**
 * An in-memory stand-in for the desktop host's bridge, for unit tests. It
 * answers the way the real host does: host commands reject with plain texts,
 * core operations with JSON error records, and `core_state` from the
 * snapshots set with `setState`.
 */
export class BridgeDouble implements KestrelIpc {
  readonly calls: BridgeCall[] = [];
  private readonly commands = new Map<string, Handler>();
  private readonly operations = new Map<string, Handler>();
  private readonly states = new Map<string, Record<string, unknown>>();
  private readonly listeners = new Map<number, { event: string; handler: (p: unknown) => void }>();
  private nextListenerId = 1;

  constructor(readonly desktop = true) {}

  /** Answers host command `cmd`; a thrown value becomes the rejection text. */
  command(cmd: string, handler: Handler): this {
    this.commands.set(cmd, handler);
    return this;
  }

  /** Answers `core` with {target, op}; a thrown Error becomes a JSON error record. */
  operation(target: string, op: string, handler: Handler): this {
    this.operations.set(`${target}.${op}`, handler);
    return this;
  }

  /** Backs the `kv` module with a map the test can inspect. */
  memoryKv(initial: Record<string, string> = {}): Map<string, string> {
    const kv = new Map(Object.entries(initial));
    this.operation('kv', 'read', ({ key }) => kv.get(String(key)) ?? null);
    this.operation('kv', 'write', ({ key, value }) => {
      kv.set(String(key), String(value));
      return null;
    });
    this.operation('kv', 'remove', ({ key }) => {
      kv.delete(String(key));
      return null;
    });
    return kv;
  }

  /** Sets a store snapshot and pushes it as the core does after a change. */
  setState(target: string, state: Record<string, unknown>): void {
    this.states.set(target, state);
    this.emit('core://state', { target, state });
  }

  /** Changes a store's snapshot without pushing it yet, as the core does until its turn ends. */
  holdState(target: string, state: Record<string, unknown>): void {
    this.states.set(target, state);
  }

  /** A store's snapshot as the double holds it now (empty when none was set). */
  stateOf(target: string): Record<string, unknown> {
    return this.states.get(target) ?? {};
  }

  /** Merges `changes` into a store's snapshot and pushes the result. */
  patchState(target: string, changes: Record<string, unknown>): void {
    this.setState(target, { ...(this.states.get(target) ?? {}), ...changes });
  }

  /**
   * Makes `target.op` wait until the test settles it, like a browser sign-in
   * that waits for the student. Each call gets its own pending answer.
   */
  heldOperation(target: string, op: string): HeldOperation {
    const held: HeldOperation = { waiting: [], resolve: () => {}, reject: () => {} };
    this.operation(
      target,
      op,
      () =>
        new Promise((resolve, reject) => {
          held.waiting.push({ resolve, reject });
        }),
    );
    held.resolve = (value) => held.waiting.shift()?.resolve(value);
    held.reject = (error) => held.waiting.shift()?.reject(error);
    return held;
  }

  emit(event: string, payload: unknown): void {
    for (const listener of [...this.listeners.values()]) {
      if (listener.event === event) listener.handler(payload);
    }
  }

  listenerCount(event: string): number {
    return [...this.listeners.values()].filter((l) => l.event === event).length;
  }

  callsOf(target: string, op: string): BridgeCall[] {
    return this.calls.filter(
      (c) => c.cmd === 'core' && c.args.target === target && c.args.op === op,
    );
  }

  async invoke(cmd: string, args: object = {}): Promise<unknown> {
    const record = { ...args } as Record<string, unknown>;
    this.calls.push({ cmd, args: record });
    await Promise.resolve();
    if (cmd === 'core') return this.runOperation(record);
    if (cmd === 'core_state') {
      const state = this.states.get(String(record.target));
      if (!state) throw errorRecord(new Error(`unknown store ${String(record.target)}`));
      return state;
    }
    const handler = this.commands.get(cmd);
    if (!handler) throw `unknown command ${cmd}`;
    try {
      return await handler(record);
    } catch (e) {
      throw e instanceof Error ? e.message : String(e);
    }
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<number> {
    const id = this.nextListenerId++;
    this.listeners.set(id, { event, handler });
    return id;
  }

  async unlisten(_event: string, id: number): Promise<void> {
    this.listeners.delete(id);
  }

  private async runOperation(record: Record<string, unknown>): Promise<unknown> {
    const key = `${String(record.target)}.${String(record.op)}`;
    const handler = this.operations.get(key);
    if (!handler) throw errorRecord(new Error(`unknown operation ${key}`));
    try {
      const args = (record.args ?? {}) as Record<string, unknown>;
      return await handler(args);
    } catch (e) {
      throw errorRecord(e);
    }
  }
}

function errorRecord(e: unknown): string {
  if (!(e instanceof Error)) return JSON.stringify({ name: 'Error', message: String(e) });
  const extra = e as unknown as Record<string, unknown>;
  if (e.name === 'ApiError') {
    return JSON.stringify({
      name: 'ApiError',
      status: extra.status,
      message: e.message,
      data: extra.data ?? null,
    });
  }
  if (e.name === 'NoQuestionsError') {
    return JSON.stringify({ name: 'NoQuestionsError', code: extra.code, message: e.message });
  }
  return JSON.stringify({ name: 'Error', message: e.message });
}

/** Installs a fresh double as the page's bridge and returns it. */
export function installBridgeDouble(desktop = true): BridgeDouble {
  const double = new BridgeDouble(desktop);
  window.__KESTREL_IPC__ = double;
  return double;
}
