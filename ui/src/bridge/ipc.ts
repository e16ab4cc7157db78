import { decodeBridgeError } from './errors';

/** The bridge the desktop host injects before any page script runs. */
export interface KestrelIpc {
  readonly desktop: boolean;
  invoke(cmd: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
}

declare global {
  interface Window {
    __KESTREL_IPC__?: KestrelIpc;
  }
}

/** The injected bridge, or undefined outside the desktop host. */
export function hostBridge(): KestrelIpc | undefined {
  try {
    const ipc = window.__KESTREL_IPC__;
    return ipc && typeof ipc.invoke === 'function' ? ipc : undefined;
  } catch {
    return undefined;
  }
}

function requireBridge(): KestrelIpc {
  const ipc = hostBridge();
  if (!ipc) throw new Error('The desktop host is not available');
  return ipc;
}

/**
 * Runs a host command. The answer is the command's JSON result, typed by the
 * caller: the host is trusted, and callers check what they branch on.
 */
export async function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  const ipc = requireBridge();
  try {
    return (await ipc.invoke(cmd, args)) as T;
  } catch (raw) {
    throw decodeBridgeError(raw);
  }
}

export async function listen(event: string, handler: (payload: unknown) => void): Promise<number> {
  const ipc = requireBridge();
  try {
    return await ipc.listen(event, handler);
  } catch (raw) {
    throw decodeBridgeError(raw);
  }
}

export async function unlisten(event: string, id: number): Promise<void> {
  const ipc = requireBridge();
  try {
    await ipc.unlisten(event, id);
  } catch (raw) {
    throw decodeBridgeError(raw);
  }
}
