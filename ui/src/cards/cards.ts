// Card codes shared with the host: value = 4 × (rank − 1) + suit, 1…52.
// Ranks 2…A are 1…13; suits clubs, diamonds, spades, hearts are 1…4.

export type CardValue = number;

export const RANK_CHARS = ['2', '3', '4', '5', '6', '7', '8', '9', 'T', 'J', 'Q', 'K', 'A'] as const;
export const SUIT_CHARS = ['c', 'd', 's', 'h'] as const;
export type SuitChar = (typeof SUIT_CHARS)[number];

/** The no-card value that fills undealt slots on the host side. */
export const NUM_OF_CARDS = 53;

/** Card value for rank 1…13 (2…A) and suit 1…4 (c, d, s, h). */
export function cardValue(rank: number, suit: number): CardValue {
  return 4 * (rank - 1) + suit;
}

/** Rank 1…13 of a card value 1…52. */
export function cardRank(v: CardValue): number {
  return Math.floor((v - 1) / 4) + 1;
}

/** Suit 1…4 of a card value 1…52 (remainder 0 is hearts). */
export function cardSuit(v: CardValue): number {
  const r = v % 4;
  return r === 0 ? 4 : r;
}

export function isCardValue(v: unknown): v is CardValue {
  return typeof v === 'number' && Number.isInteger(v) && v >= 1 && v <= 52;
}

/** "Ah" for 52; needs a card value 1…52. */
export function cardText(v: CardValue): string {
  return RANK_CHARS[cardRank(v) - 1] + SUIT_CHARS[cardSuit(v) - 1];
}

/** Card value of a text such as "Ah" or "td" (rank letter case-insensitive, suit lower or upper), or null. */
export function parseCard(text: string): CardValue | null {
  if (text.length !== 2) return null;
  const rank = RANK_CHARS.indexOf(text[0].toUpperCase() as (typeof RANK_CHARS)[number]);
  const suit = SUIT_CHARS.indexOf(text[1].toLowerCase() as SuitChar);
  if (rank < 0 || suit < 0) return null;
  return cardValue(rank + 1, suit + 1);
}
