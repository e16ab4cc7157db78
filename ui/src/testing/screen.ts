import { mount, type VueWrapper } from '@vue/test-utils';
import type { Component } from 'vue';
import type { Router } from 'vue-router';
import type { StoreTarget } from '@/bridge/core';
import type { BridgeDouble } from './bridgeDouble';
import { refreshMirror } from '@/bridge/mirror';
import { routerFor } from './router';

/** Resizes the test window; the page gets a "resize" event as in a real window. */
export function setWindowWidth(width: number): void {
  const page = window as unknown as { happyDOM: { setViewport(v: { width: number }): void } };
  page.happyDOM.setViewport({ width });
}

let screensLoaded: Promise<unknown> | null = null;

/**
 * Loads every lazily loaded route screen once, so a navigation in a test waits
 * for the guard and not for a module import on a busy machine.
 */
export function loadScreens(router: Router): Promise<unknown> {
  screensLoaded ??= Promise.all(
    router
      .getRoutes()
      .map((r) => r.components?.default)
      .filter((c): c is () => Promise<unknown> => typeof c === 'function' && !('setup' in c))
      .map((load) => load()),
  );
  return screensLoaded;
}

export interface Screen {
  wrapper: VueWrapper;
  router: Router;
  bridge: BridgeDouble;
  kv: Map<string, string>;
}

/**
 * Mounts one screen at `path` over a fresh bridge double holding `user` (and
 * any other store snapshots), with the app's real router and guard.
 */
export async function mountScreen(
  component: Component,
  path: string,
  options: {
    user?: Record<string, unknown>;
    stores?: Partial<Record<StoreTarget, Record<string, unknown>>>;
    kv?: Record<string, string>;
    /** Sets up the bridge before the screen mounts; awaited when it returns a promise. */
    prepare?: (bridge: BridgeDouble) => unknown;
  } = {},
): Promise<Screen> {
  const { router, bridge } = await routerFor({});
  await loadScreens(router);
  bridge.setState('user', options.user ?? {});
  await refreshMirror('user');
  for (const [target, state] of Object.entries(options.stores ?? {})) {
    bridge.setState(target, state);
    await refreshMirror(target as StoreTarget);
  }
  const kv = bridge.memoryKv(options.kv);
  await options.prepare?.(bridge);
  await router.push(path);
  const wrapper = mount(component, { global: { plugins: [router] }, attachTo: document.body });
  return { wrapper, router, bridge, kv };
}
