import { invoke } from './ipc';

// The installed version, as the host was built: the profile shows it and the
// update gate compares it with what the server announces.

/** The host's version text; fails when the host gives none. */
export async function appVersion(): Promise<string> {
  const version = await invoke<unknown>('plugin:app|version');
  if (typeof version !== 'string' || version === '') throw new Error('No app version');
  return version;
}
