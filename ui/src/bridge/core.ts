import { invoke } from './ipc';

/** Runs operation `op` of a core store or module and answers its JSON result. */
export function core<T = unknown>(target: string, op: string, args?: object): Promise<T> {
  return invoke<T>('core', { target, op, args: args ?? {} });
}

/** The current snapshot of a core store. */
export function coreState(target: string): Promise<unknown> {
  return invoke('core_state', { target });
}
