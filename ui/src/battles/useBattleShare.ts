import { ref, type Ref } from 'vue';
import type { Battle } from '@/bridge/battlesClient';
import { openComposer } from '@/bridge/storiesClient';
import { bragLink } from '@/share/links';
import { shareImage, whatsappText } from '@/share/whatsapp';
import { battleCardInput, battleProofPrefill } from './battleCard';
import { bragText } from './brag';
import { scored } from './standings';

// The closed battle's two share buttons: both draw the battle card first, so
// one busy flag covers them ("Making card…") and a second press waits its turn.

export const CARD_FAILED_TOAST = 'Could not make the card.';

async function drawCard(b: Battle) {
  const { drawBattleCard } = await import('@/share/cards');
  return drawBattleCard(battleCardInput(b));
}

export function useBattleShare(
  battle: Ref<Battle | null>,
  referralCode: () => string | null,
  toast: (text: string) => void,
) {
  const making = ref<'whatsapp' | 'proof' | null>(null);

  async function brag() {
    const b = battle.value;
    if (making.value || !b?.me) return;
    making.value = 'whatsapp';
    const text = bragText(b, scored(b).length, bragLink(referralCode()));
    try {
      const card = await drawCard(b);
      try {
        await shareImage({
          blob: card.blob,
          filename: 'kestrel-battle.png',
          text,
          title: 'Share on WhatsApp',
        });
      } finally {
        URL.revokeObjectURL(card.preview);
      }
    } catch (e) {
      // the card is only a garnish on the desktop: the text still goes
      console.error('[battles] share failed', e);
      await whatsappText(text).catch((again: unknown) =>
        console.error('[battles] share failed', again),
      );
    } finally {
      making.value = null;
    }
  }

  async function postProof() {
    const b = battle.value;
    if (making.value || !b?.me) return;
    making.value = 'proof';
    try {
      const card = await drawCard(b);
      await openComposer(battleProofPrefill(b, card));
    } catch (e) {
      console.error('[battles] could not make card', e);
      toast(CARD_FAILED_TOAST);
    } finally {
      making.value = null;
    }
  }

  return { making, brag, postProof };
}
