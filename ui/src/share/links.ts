import { APP_URL, WEB_ORIGIN_PUBLIC } from '@/shell/config';

/** The public site with the student's referral code, for bragging about a result. */
export function bragLink(code: string | null | undefined): string {
  return code ? `${WEB_ORIGIN_PUBLIC}/?ref=${encodeURIComponent(code)}` : WEB_ORIGIN_PUBLIC;
}

/** The web app's join address for a referral code (the code as it is). */
export function inviteLink(code: string): string {
  return `${APP_URL}/join/${code}`;
}

/** The public site's host name, as printed at the foot of the share cards. */
export function siteHost(): string {
  try {
    return new URL(WEB_ORIGIN_PUBLIC).hostname;
  } catch {
    return WEB_ORIGIN_PUBLIC;
  }
}
