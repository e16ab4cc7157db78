import type { Battle } from '@/bridge/battlesClient';
import { ordinal } from './format';

/** What a player sends to boast (or vow revenge) after a battle closes. */
export function bragText(b: Battle, scoredPlayers: number, link: string): string {
  const me = b.me;
  const correct = `${me?.correct ?? 0}/${b.questionCount}`;
  if (me?.rank === 1) {
    return `🏆 I won "${b.title}" on Kestrel: ${correct}, 1st of ${scoredPlayers}!\nThink you can beat me? ${link}`;
  }
  return `⚔️ ${ordinal(me?.rank ?? scoredPlayers)} of ${scoredPlayers} in "${b.title}" on Kestrel (${correct}). Next time, first 😤\nJoin me: ${link}`;
}
