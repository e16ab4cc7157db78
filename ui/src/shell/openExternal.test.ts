import { describe, expect, it, vi } from 'vitest';
import { installBridgeDouble } from '@/testing/bridgeDouble';
import { openExternal } from './openExternal';

describe('openExternal', () => {
  it('hands the address to the host on the desktop', async () => {
    const opened: unknown[] = [];
    installBridgeDouble(true).command('plugin:shell|open', (args) => opened.push(args));
    const windowOpen = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternal('https://kestrel.example/terms');
    expect(opened).toEqual([{ path: 'https://kestrel.example/terms' }]);
    expect(windowOpen).not.toHaveBeenCalled();
  });

  it('passes a refusal of the host on to the caller', async () => {
    installBridgeDouble(true).command('plugin:shell|open', () => {
      throw 'address not allowed';
    });
    await expect(openExternal('file:///etc/passwd')).rejects.toThrow('address not allowed');
  });

  it('opens a new browsing context without a way back on the web', async () => {
    const bridge = installBridgeDouble(false);
    const windowOpen = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternal('https://kestrel.example/privacy');
    expect(windowOpen).toHaveBeenCalledWith(
      'https://kestrel.example/privacy',
      '_blank',
      'noopener,noreferrer',
    );
    expect(bridge.calls).toEqual([]);
  });
});
