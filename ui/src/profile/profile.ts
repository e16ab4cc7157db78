import { subjectInfo } from '@/bank/subjects';
import { MONTH_NAMES } from '@/shell/monthNames';

// The profile screen's worked-out values: the badge catalogue and which tiles
// show, the texts of the exam details, the offline library and the log-out
// modal. Kept apart from the screen so each rule can be checked on its own.

export type BadgeCounter = 'sessions' | 'streak' | 'xp' | 'referrals';
export type BadgeIconName =
  | 'target'
  | 'flame'
  | 'fire'
  | 'lightning'
  | 'crown'
  | 'books'
  | 'medal'
  | 'star'
  | 'sparkle'
  | 'people';

export interface Badge {
  id: string;
  name: string;
  target: number;
  counter: BadgeCounter;
  icon: BadgeIconName;
  color: string;
}

/** Every badge the server can award, in the order the card shows them. */
export const BADGES: readonly Badge[] = [
  {
    id: 'first-exam',
    name: 'First Exam',
    target: 1,
    counter: 'sessions',
    icon: 'target',
    color: '#E5484D',
  },
  {
    id: 'streak-3',
    name: '3-Day Streak',
    target: 3,
    counter: 'streak',
    icon: 'flame',
    color: '#FF7A1A',
  },
  {
    id: 'week-warrior',
    name: 'Week Warrior',
    target: 7,
    counter: 'streak',
    icon: 'fire',
    color: '#F0442C',
  },
  {
    id: 'fortnight',
    name: 'Fortnight',
    target: 14,
    counter: 'streak',
    icon: 'lightning',
    color: '#F5A300',
  },
  {
    id: 'monthly-master',
    name: 'Monthly Master',
    target: 30,
    counter: 'streak',
    icon: 'crown',
    color: '#D49B00',
  },
  {
    id: '10-exams',
    name: '10 Exams',
    target: 10,
    counter: 'sessions',
    icon: 'books',
    color: '#2F80ED',
  },
  {
    id: '50-exams',
    name: '50 Exams',
    target: 50,
    counter: 'sessions',
    icon: 'medal',
    color: '#00A651',
  },
  { id: 'xp-1000', name: '1,000 XP', target: 1000, counter: 'xp', icon: 'star', color: '#7B5CFF' },
  {
    id: 'xp-5000',
    name: '5,000 XP',
    target: 5000,
    counter: 'xp',
    icon: 'sparkle',
    color: '#B44CE0',
  },
  {
    id: 'referrer',
    name: 'Recruiter',
    target: 5,
    counter: 'referrals',
    icon: 'people',
    color: '#0E9F9A',
  },
];

/** The tiles of the collapsed card. */
export const COLLAPSED_TILES = 3;

export type BadgeCounters = Readonly<Record<BadgeCounter, number>>;

export interface BadgeTile {
  badge: Badge;
  earned: boolean;
  /** "2 / 3" for a locked badge; null once earned. */
  progress: string | null;
}

/** "1,234". */
export const thousands = (n: number): string => Math.round(n).toLocaleString('en-US');

function progressValue(badge: Badge, counters: BadgeCounters): number {
  return Math.min(Math.max(counters[badge.counter] ?? 0, 0), badge.target);
}

/** The counter capped at the target, a slash, and the target. */
export function badgeProgress(badge: Badge, counters: BadgeCounters): string {
  return `${thousands(progressValue(badge, counters))} / ${thousands(badge.target)}`;
}

/**
 * All ten in catalogue order when expanded; collapsed, the last two earned
 * (catalogue order) and then the locked ones nearest to done, three in all.
 */
export function badgeTiles(
  earnedIds: readonly string[],
  counters: BadgeCounters,
  expanded: boolean,
): BadgeTile[] {
  const earned = new Set(earnedIds);
  const tile = (badge: Badge): BadgeTile => ({
    badge,
    earned: earned.has(badge.id),
    progress: earned.has(badge.id) ? null : badgeProgress(badge, counters),
  });
  const all = BADGES.map(tile);
  if (expanded) return all;
  const lastEarned = all.filter((t) => t.earned).slice(-2);
  const share = (t: BadgeTile) => progressValue(t.badge, counters) / t.badge.target;
  // Array sort is stable, so equal shares keep catalogue order.
  const locked = all.filter((t) => !t.earned).sort((a, b) => share(b) - share(a));
  return [...lastEarned, ...locked].slice(0, COLLAPSED_TILES);
}

/** How many of the student's badge ids name a badge of the catalogue. */
export function earnedCount(earnedIds: readonly string[]): number {
  const ids = new Set(earnedIds);
  return BADGES.filter((b) => ids.has(b.id)).length;
}

/** "7 June 2027" from "2027-06-07"; "Not set" without a readable date. */
export function examDateText(examDate: string | null): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(examDate ?? '');
  const month = m ? MONTH_NAMES[Number(m[2]) - 1] : undefined;
  if (!m || !month) return 'Not set';
  return `${Number(m[3])} ${month} ${m[1]}`;
}

/** The first word of each subject's full name, or its id when the table lacks it. */
export function subjectsText(subjects: readonly string[]): string {
  return subjects.map((id) => subjectInfo(id).label.split(' ')[0]).join(', ');
}

const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
// The mean Gregorian month and year, so long spans do not drift.
const MONTH = (146097 / 4800) * DAY;
const YEAR = 12 * MONTH;

/** "3 hours ago": the first row whose limit the rounded amount does not pass. */
export function timeAgo(elapsedMs: number): string {
  const ms = Math.max(elapsedMs, 0);
  const in_ = (unit: number) => Math.round(ms / unit);
  let phrase: string;
  if (in_(SECOND) <= 44) phrase = 'a few seconds';
  else if (in_(SECOND) <= 89) phrase = 'a minute';
  else if (in_(MINUTE) <= 44) phrase = `${in_(MINUTE)} minutes`;
  else if (in_(MINUTE) <= 89) phrase = 'an hour';
  else if (in_(HOUR) <= 21) phrase = `${in_(HOUR)} hours`;
  else if (in_(HOUR) <= 35) phrase = 'a day';
  else if (in_(DAY) <= 25) phrase = `${in_(DAY)} days`;
  else if (in_(DAY) <= 45) phrase = 'a month';
  else if (in_(MONTH) <= 10) phrase = `${in_(MONTH)} months`;
  else if (in_(MONTH) <= 17) phrase = 'a year';
  else phrase = `${in_(YEAR)} years`;
  return `${phrase} ago`;
}

/** "3 hours ago" since the last sync (else the bank's), or "never". */
export function lastSyncedText(
  lastSyncedAt: string | null,
  bankSyncedAt: string | null,
  now: number,
): string {
  const when = Date.parse(lastSyncedAt || bankSyncedAt || '');
  return Number.isNaN(when) ? 'never' : timeAgo(now - when);
}

const plural = (n: number) => (n === 1 ? '' : 's');

/** "3 items waiting to sync". */
export const waitingText = (n: number): string =>
  `${thousands(n)} item${plural(n)} waiting to sync`;

/** The log-out modal's text: the queued items are named only when they cannot leave now. */
export function logOutMessage(pending: number, online: boolean): string {
  if (pending > 0 && !online) {
    return `You have ${thousands(pending)} unsynced item${plural(pending)}. They stay on this device and sync next time you sign in here.`;
  }
  return 'Your progress is saved. You can log back in anytime.';
}

export type SubjectBankState = 'ready' | 'soon' | 'missing';

export interface BankRow {
  id: string;
  label: string;
  count: number;
  /** "1,204 Qs", "Will download soon" or "Not downloaded". */
  text: string;
}

/** One row per chosen subject in the student's order, with what the device holds of it. */
export function bankRows(
  subjects: readonly string[],
  counts: Readonly<Record<string, unknown>>,
  online: boolean,
): BankRow[] {
  return subjects.map((id) => {
    const raw = counts[id];
    const count = typeof raw === 'number' && Number.isFinite(raw) ? raw : 0;
    const text =
      count > 0 ? `${thousands(count)} Qs` : online ? 'Will download soon' : 'Not downloaded';
    return { id, label: subjectInfo(id).label, count, text };
  });
}

/** The "Sync Now" button's label for the sync store's state. */
export function syncButtonText(sync: {
  isSyncing: boolean;
  phase: string;
  percent: number;
}): string {
  if (!sync.isSyncing) return 'Sync Now';
  if (sync.phase === 'downloading') return `Downloading… ${sync.percent}%`;
  return 'Syncing…';
}

/** The deletion button's label: the server must be reachable to delete anything. */
export function deleteButtonText(online: boolean, deleting: boolean): string {
  if (!online) return 'Go online first';
  return deleting ? 'Deleting…' : 'Delete';
}
