// The two share cards, loaded only when a student asks for one: the drawing
// code stays out of the screens' own bundles until a card is made.
export { BATTLE_CARD_FAILED, drawBattleCard } from './battleCard';
export type { BattleCardInput, BattleCardRow } from './battleCard';
export { CardError } from './cardCanvas';
export { drawResultCard, RESULT_CARD_FAILED } from './resultCard';
export type { ResultCardInput } from './resultCard';
