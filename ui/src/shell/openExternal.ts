import { invoke } from '@/bridge/ipc';
import { detectPlatform } from './platform';

/**
 * Opens an address outside the interface. On the desktop the host hands it to
 * the default browser (it refuses anything but https and a mailto with only a
 * subject and a body); the caller sees a refusal as a rejected promise.
 */
export async function openExternal(url: string): Promise<void> {
  if (detectPlatform() === 'desktop') {
    await invoke('plugin:shell|open', { path: url });
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}
