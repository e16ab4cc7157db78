import { core } from './core';
import { isRecord, str } from './decode';
import { invoke } from './ipc';

// The core's "update" module and the host's own version: what the update gate
// compares. Both fail loudly here; the gate decides to stay silent.

export interface AppConfig {
  minVersion: string;
  latestVersion: string;
  updateUrl: string;
}

/** The server's version announcements; empty texts for what it did not say. */
export async function appConfig(): Promise<AppConfig> {
  const app: unknown = await core<unknown>('update', 'config');
  const a = isRecord(app) ? app : {};
  return {
    minVersion: str(a.min_version),
    latestVersion: str(a.latest_version),
    updateUrl: str(a.update_url),
  };
}

/** The installed version, as the host was built. */
export async function appVersion(): Promise<string> {
  const version = await invoke<unknown>('plugin:app|version');
  if (typeof version !== 'string' || version === '') throw new Error('No app version');
  return version;
}
