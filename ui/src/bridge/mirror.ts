import { computed, shallowRef, type ComputedRef, type ShallowRef } from 'vue';
import { coreState, type StoreTarget } from './core';
import { isRecord, leniently } from './decode';
import { listen } from './ipc';

export type StoreState = Readonly<Record<string, unknown>>;

interface Mirror {
  state: ShallowRef<StoreState>;
  /** Bumped by every pushed snapshot, so a slower fetch never overwrites a newer push. */
  pushes: number;
}

const mirrors = new Map<StoreTarget, Mirror>();
let subscription: Promise<void> | null = null;

function entry(target: StoreTarget): Mirror {
  let mirror = mirrors.get(target);
  if (!mirror) {
    mirror = { state: shallowRef<StoreState>({}), pushes: 0 };
    mirrors.set(target, mirror);
  }
  return mirror;
}

function onStatePushed(payload: unknown): void {
  if (!isRecord(payload) || typeof payload.target !== 'string' || !isRecord(payload.state)) return;
  // A store the page does not know yet is kept too: a later client may read it.
  const mirror = entry(payload.target as StoreTarget);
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
export async function refreshMirror(target: StoreTarget): Promise<void> {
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
export function storeMirror(target: StoreTarget): Readonly<ShallowRef<StoreState>> {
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

/** A typed, reactive reading of a store's snapshot through its client's decoder. */
export function storeView<T>(target: StoreTarget, read: (state: StoreState) => T): ComputedRef<T> {
  const mirror = storeMirror(target);
  // Before the first snapshot the mirror is empty: "nothing known", not a fault.
  return computed(() => {
    const state = mirror.value;
    return Object.keys(state).length === 0 ? leniently(() => read(state)) : read(state);
  });
}
