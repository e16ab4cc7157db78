import { writeKv } from '@/bridge/kv';
import { WEB_ORIGIN_PUBLIC } from './config';
import { handleAuthCallback } from '@/bridge/authClient';

export const PENDING_BATTLE_KEY = 'kestrel.pendingBattle';
export const REFERRAL_KEY = 'kestrel.ref';

const BATTLE_PATH = /\/b\/([A-Za-z0-9]{6})/;
const JOIN_PATH = /\/join\/([A-Za-z0-9]{4,20})/;
const MAX_REFERRAL = 20;
// What the sign-in page accepts: any other code would make it refuse every later sign-in.
const REFERRAL_SHAPE = /^[A-Za-z0-9]{4,}$/;

/** The battle and referral codes an address carries, before they are stored. */
export function linkCodes(address: string): { battle?: string; referral?: string } {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return {};
  }
  const codes: { battle?: string; referral?: string } = {};
  const battle = BATTLE_PATH.exec(url.pathname);
  if (battle) codes.battle = battle[1]!.toUpperCase();
  const referral = JOIN_PATH.exec(url.pathname)?.[1] ?? url.searchParams.get('ref') ?? '';
  if (REFERRAL_SHAPE.test(referral)) codes.referral = referral.toUpperCase().slice(0, MAX_REFERRAL);
  return codes;
}

/** Keeps the battle and referral codes of an address for later; never fails. */
export async function handleLink(address: string): Promise<void> {
  const { battle, referral } = linkCodes(address);
  if (battle) await writeKv(PENDING_BATTLE_KEY, battle);
  if (referral) await writeKv(REFERRAL_KEY, referral);
}

const APP_SCHEME = 'kestrelapp://';

/**
 * Desktop intake of "kestrelapp:" links, strictly one after another: each is
 * first offered to the sign-in callback, otherwise read as the same path under
 * the public web site.
 */
export async function handleDesktopLinks(links: unknown): Promise<void> {
  if (!Array.isArray(links)) return;
  for (const link of links) {
    if (typeof link !== 'string') continue;
    if (await handleAuthCallback(link)) continue;
    const address = link.startsWith(APP_SCHEME)
      ? `${WEB_ORIGIN_PUBLIC}/${link.slice(APP_SCHEME.length)}`
      : link;
    await handleLink(address);
  }
}
