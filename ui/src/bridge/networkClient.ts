import { core } from './core';
import { storeMirror } from './mirror';

// The core's network store: whether the server can be reached.

export function initNetwork(): Promise<unknown> {
  return core('network', 'init');
}

/** Unknown counts as online: a missing network store must not show the offline bar. */
export function isOnline(): boolean {
  return storeMirror('network').value.isOnline !== false;
}
