import { shallowRef, type ShallowRef } from 'vue';
import { coreState } from './core';
import { listen } from './ipc';

export type StoreState = Readonly<Record<string, unknown>>;

interface Mirror {
  state: ShallowRef<StoreState>;
  /** Bumped by every pushed snapshot, so a slower fetch never overwrites a newer push. */
  pushes: number;
}

const mirrors = new Map<string, Mirror>();
let subscription: Promise<void> | null = null;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function entry(target: string): Mirror {
  let mirror = mirrors.get(target);
  if (!mirror) {
    mirror = { state: shallowRef<StoreState>({}), pushes: 0 };
    mirrors.set(target, mirror);
  }
  return mirror;
}

function onStatePushed(payload: unknown): void {
  if (!isRecord(payload) || typeof payload.target !== 'string' || !isRecord(payload.state)) return;
  const mirror = entry(payload.target);
  mirror.pushes += 1;
  mirror.state.value = payload.state;
}

function subscribe(): void {
  if (subscription) return;
  subscription = listen('core://state', onStatePushed).then(
    () => undefined,
    () => {
      // no host (web edition) or not ready yet: try again with the next mirror
      subscription = null;
    },
  );
}

/** Fetches the store's snapshot again; a store that does not exist yet keeps its last state. */
export async function refreshMirror(target: string): Promise<void> {
  const mirror = entry(target);
  subscribe();
  const pushesBefore = mirror.pushes;
  try {
    const state = await coreState(target);
    if (mirror.pushes === pushesBefore && isRecord(state)) mirror.state.value = state;
  } catch {
    // the store is not there (yet): an empty mirror reads as "nothing known"
  }
}

/**
 * A read-only reactive copy of a core store's snapshot, kept current by the
 * core's state events. Empty until the first snapshot arrives.
 */
export function storeMirror(target: string): Readonly<ShallowRef<StoreState>> {
  const known = mirrors.has(target);
  const mirror = entry(target);
  if (!known) void refreshMirror(target);
  return mirror.state;
}

/** Forgets every mirror and the event subscription (tests swap bridges between cases). */
export function resetMirrors(): void {
  mirrors.clear();
  subscription = null;
}
