import type { Battle } from '@/bridge/battlesClient';
import type { ComposerPrefill, PreparedPhoto } from '@/bridge/storiesClient';
import type { BattleCardInput } from '@/share/cards';
import { ordinal } from './format';
import { scored } from './standings';
import { roundedPercent } from '@/shell/percent';

// What a closed battle puts on its share card and in the study-proof composer.

const TOP_ON_CARD = 5;

/** The card of the student's final standing among the players who scored. */
export function battleCardInput(b: Battle): BattleCardInput {
  const ranked = scored(b);
  const me = b.me;
  return {
    title: b.title,
    mode: b.mode,
    rank: me?.rank ?? ranked.length,
    players: ranked.length,
    points: me?.points ?? 0,
    correct: me?.correct ?? 0,
    total: b.questionCount,
    top: ranked
      .slice(0, TOP_ON_CARD)
      .map((p) => ({ name: p.name, points: p.points ?? 0, is_me: p.isMe })),
  };
}

/** The composer's prefill for a battle's card: its subject when it had one, caption and numbers. */
export function battleProofPrefill(b: Battle, card: PreparedPhoto): ComposerPrefill {
  const rank = b.me?.rank ?? scored(b).length;
  const correct = b.me?.correct ?? 0;
  const prefill: ComposerPrefill = {
    photo: card,
    caption:
      rank === 1 ? `Won "${b.title}"` : `${ordinal(rank)} in "${b.title}". Next time, first.`,
    stats: {
      questions: b.questionCount,
      accuracy: roundedPercent(correct, b.questionCount),
    },
  };
  if (b.subjects.length === 1) prefill.subject = b.subjects[0];
  return prefill;
}
