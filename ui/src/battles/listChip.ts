import type { BattleListEntry } from '@/bridge/battlesClient';
import { countdown, ordinal } from './format';

export interface Chip {
  text: string;
  look: 'go' | 'soon' | 'wait' | 'done' | 'join';
  crown: boolean;
}

/** The state chip of a row in the student's battle list, at server time `now`. */
export function listChip(entry: BattleListEntry, now: number): Chip {
  switch (entry.state) {
    case 'closed':
      if (entry.myRank === 1) return { text: 'You won', look: 'done', crown: true };
      if (entry.myRank !== null) {
        return { text: `You came ${ordinal(entry.myRank)}`, look: 'done', crown: false };
      }
      return { text: 'Ended', look: 'done', crown: false };
    case 'lobby':
      return {
        text: `Starts in ${countdown((entry.startsAt ?? 0) - now)}`,
        look: 'soon',
        crown: false,
      };
    case 'ready':
      return { text: 'Your turn', look: 'go', crown: false };
    case 'playing':
      return { text: 'In progress', look: 'go', crown: false };
    case 'waiting':
      return { text: 'Waiting for others', look: 'wait', crown: false };
    default:
      return { text: 'Join', look: 'join', crown: false };
  }
}
