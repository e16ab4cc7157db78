import { createMemoryHistory, type Router } from 'vue-router';
import { installBridgeDouble, type BridgeDouble } from './bridgeDouble';
import { refreshMirror, resetMirrors } from '@/bridge/mirror';
import { createBootGate, type BootGate } from '@/shell/bootGate';
import { createAppRouter } from '@/shell/router';

export interface Account {
  isLoggedIn?: boolean;
  hasSetup?: boolean;
}

/** A fresh bridge double holding `account` in the "user" store, and the app router over it. */
export async function routerFor(
  account: Account,
  options: { gateOpen?: boolean } = {},
): Promise<{ router: Router; bridge: BridgeDouble; gate: BootGate }> {
  resetMirrors();
  const bridge = installBridgeDouble();
  bridge.setState('user', { ...account });
  await refreshMirror('user');
  const gate = createBootGate();
  if (options.gateOpen !== false) gate.release();
  return { router: createAppRouter(createMemoryHistory(), gate), bridge, gate };
}
