import { invoke } from './ipc';

/** The core's stores: each has a snapshot, pushed on change. */
export type StoreTarget =
  | 'user'
  | 'network'
  | 'questions'
  | 'library'
  | 'sync'
  | 'progress'
  | 'exam'
  | 'words'
  | 'stories'
  | 'battles';

/** The core's modules: operations only, no snapshot. */
export type ModuleTarget =
  'auth' | 'db' | 'kv' | 'tutor' | 'leaderboard' | 'updateGate' | 'forecast';

export type CoreTarget = StoreTarget | ModuleTarget;

/**
 * Runs operation `op` of a core store or module and answers its JSON result.
 * Only the typed clients beside this file call it.
 */
export function core<T = unknown>(target: CoreTarget, op: string, args?: object): Promise<T> {
  return invoke<T>('core', { target, op, args: args ?? {} });
}

/** The current snapshot of a core store. */
export function coreState(target: StoreTarget): Promise<unknown> {
  return invoke('core_state', { target });
}
