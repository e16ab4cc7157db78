import type { Battle, BattleMode } from '@/bridge/battlesClient';

// The words and numbers the battle screens write: clocks, places, the time a
// question gets, and the invitation text that goes with a code.

export interface ModeInfo {
  label: string;
  short: string;
  blurb: string;
}

export const MODES: Record<BattleMode, ModeInfo> = {
  duel: {
    label: 'Face-off',
    short: '1 vs 1',
    blurb: 'You against one friend. Highest score wins.',
  },
  squad: {
    label: 'Squad Battle',
    short: 'Up to 100',
    blurb: 'Your class or study group. Open for a set time.',
  },
  live: {
    label: 'Live Battle',
    short: 'Starts together',
    blurb: 'Everyone starts at the same minute. Great for a TikTok Live.',
  },
};

const two = (n: number) => String(n).padStart(2, '0');

/** Time left: "1d 1h", "1h 02m", "1:05"; "0:00" for none. */
export function countdown(ms: number): string {
  if (!(ms > 0)) return '0:00';
  const s = Math.floor(ms / 1000);
  const d = Math.floor(s / 86400);
  const h = Math.floor((s % 86400) / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (d > 0) return `${d}d ${h}h`;
  if (h > 0) return `${h}h ${two(m)}m`;
  return `${m}:${two(s % 60)}`;
}

/** 1st, 2nd, 3rd, 4th, 11th, 21st, 111th. */
export function ordinal(n: number): string {
  const last2 = n % 100;
  if (last2 >= 11 && last2 <= 13) return `${n}th`;
  switch (n % 10) {
    case 1:
      return `${n}st`;
    case 2:
      return `${n}nd`;
    case 3:
      return `${n}rd`;
    default:
      return `${n}th`;
  }
}

/** The time one question gets: "30 sec" below a minute, else minutes to one decimal ("1.5 min"). */
export function perQuestion(minutes: number, questions: number): string {
  const p = Math.round((minutes * 60) / questions);
  if (p < 60) return `${p} sec`;
  return `${Math.round(p / 6) / 10} min`;
}

/** Seconds used as "{m}:{ss}"; nothing when none. */
export function timeUsed(seconds: number | null): string {
  if (seconds === null) return '';
  return `${Math.floor(seconds / 60)}:${two(Math.floor(seconds % 60))}`;
}

/** Points with thousands separators. */
export function points(n: number): string {
  return n.toLocaleString('en-GB');
}

/** "Sat 14:30": the short weekday with the hour and minutes, British English. */
export function shortDayTime(ms: number): string {
  return new Date(ms).toLocaleString('en-GB', {
    weekday: 'short',
    hour: '2-digit',
    minute: '2-digit',
  });
}

/** "Saturday 14:30": the long weekday with the hour and minutes, British English. */
export function longDayTime(ms: number): string {
  return new Date(ms).toLocaleString('en-GB', {
    weekday: 'long',
    hour: '2-digit',
    minute: '2-digit',
  });
}

/** The message that goes with a shared code. */
export function battleInviteText(b: Battle): string {
  const first =
    b.mode === 'duel'
      ? '⚔️ I challenge you to a JAMB face-off on Kestrel!'
      : b.mode === 'live'
        ? `🔴 Live JAMB Battle on Kestrel, starting ${shortDayTime(b.startsAt ?? 0)}!`
        : '⚔️ Join my JAMB battle on Kestrel!';
  return [
    first,
    `${b.title}: ${b.questionCount} questions, ${b.minutes} minutes.`,
    `Code: ${b.code}`,
    b.shareUrl,
  ].join('\n');
}

const PALETTE = [
  '#00A846',
  '#E65100',
  '#2F6FD6',
  '#7B1FA2',
  '#C2185B',
  '#00897B',
  '#5D4037',
  '#3949AB',
  '#D84315',
  '#6A1B9A',
];

/** The colour `key` picks from `palette`: the same key always gets the same entry. */
export function colourFromKey(key: string, palette: readonly string[]): string {
  let t = 0;
  for (let i = 0; i < key.length; i++) {
    const s = ((t | 0) << 5) | 0;
    t = key.charCodeAt(i) + s - t;
  }
  return palette[Math.abs(t) % palette.length] ?? palette[0]!;
}

/** A person's avatar colour, picked from their key so it stays the same everywhere. */
export function avatarColor(key: string): string {
  return colourFromKey(key, PALETTE);
}

/**
 * The colour of an avatar that may be the student's own: theirs always comes
 * from their user id ("me" until the account is known), whatever key a battle
 * or story record carries for them, so it is the same on every screen.
 */
export function personColour(key: string, isMe: boolean, userId: string | null): string {
  return avatarColor(isMe ? userId || 'me' : key);
}
