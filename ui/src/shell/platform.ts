import { hostBridge } from '@/bridge/ipc';

export type Platform = 'desktop' | 'web' | 'android' | 'ios';

interface PhoneShell {
  isNativePlatform?: () => boolean;
  getPlatform?: () => string;
}

function phonePlatform(): Platform | null {
  try {
    const shell = (window as unknown as { Capacitor?: PhoneShell }).Capacitor;
    if (!shell?.isNativePlatform?.()) return null;
    const name = shell.getPlatform?.();
    return name === 'android' || name === 'ios' ? name : null;
  } catch {
    return null;
  }
}

/** Where the interface runs; decided once at start-up. */
export function detectPlatform(): Platform {
  const phone = phonePlatform();
  if (phone) return phone;
  try {
    return hostBridge()?.desktop === true ? 'desktop' : 'web';
  } catch {
    return 'web';
  }
}

export const isPhone = (p: Platform): boolean => p === 'android' || p === 'ios';
