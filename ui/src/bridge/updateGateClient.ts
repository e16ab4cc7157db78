import { core } from './core';
import { isRecord, str } from './decode';

// The core's side of the update gate (module "updateGate"): what the server
// says about app versions. It fails loudly here; the gate decides to stay silent.

export interface AppConfig {
  minVersion: string;
  latestVersion: string;
  updateUrl: string;
}

/** The server's version announcements; empty texts for what it did not say. */
export async function appConfig(): Promise<AppConfig> {
  const app: unknown = await core<unknown>('updateGate', 'config');
  const a = isRecord(app) ? app : {};
  return {
    minVersion: str(a.min_version),
    latestVersion: str(a.latest_version),
    updateUrl: str(a.update_url),
  };
}
