// Flop textures as the batch tool groups them, so that a filter here picks the flops its own
// report puts in the same category.
import { cardRank, cardSuit } from '../../cards/cards';

/** High cards, ace first. */
export const HIGH_CARDS = ['A', 'K', 'Q', 'J', 'T', '9', '8', '7', '6', '5', '4', '3', '2'] as const;
export const SUIT_PATTERNS = ['monotone', 'twoTone', 'rainbow'] as const;
export const PAIRINGS = ['unpaired', 'paired', 'trips'] as const;
export const CONNECTEDNESS = ['straightPossible', 'connected', 'gapped', 'disconnected'] as const;

export type HighCard = (typeof HIGH_CARDS)[number];
export type SuitPattern = (typeof SUIT_PATTERNS)[number];
export type Pairing = (typeof PAIRINGS)[number];
export type Connectedness = (typeof CONNECTEDNESS)[number];

export interface Textures {
  highCard: HighCard;
  suitPattern: SuitPattern;
  pairing: Pairing;
  connectedness: Connectedness;
}

export const FEATURES = {
  highCard: HIGH_CARDS,
  suitPattern: SUIT_PATTERNS,
  pairing: PAIRINGS,
  connectedness: CONNECTEDNESS,
} as const;
export type Feature = keyof typeof FEATURES;

/** The batch tool's names of the categories, for CSV files that line up with its own. */
export const BATCH_NAMES: Record<SuitPattern | Pairing | Connectedness, string> = {
  monotone: 'monotone',
  twoTone: 'two-tone',
  rainbow: 'rainbow',
  unpaired: 'unpaired',
  paired: 'paired',
  trips: 'trips',
  straightPossible: 'straight possible',
  connected: 'connected',
  gapped: 'gapped',
  disconnected: 'disconnected',
};

/**
 * The textures of a flop given as three card codes. Connectedness: "straight possible" when
 * three different ranks lie within five consecutive ranks (the ace counts high and low), so two
 * hole cards can make a straight; else "connected" when two ranks are at most two apart,
 * "gapped" when three or four apart, "disconnected" when no two are within four.
 */
export function textures(board: readonly number[]): Textures {
  const ranks = new Set(board.map((c) => cardRank(c) + 1)); // 2..14
  const suits = new Set(board.map(cardSuit));
  const values = new Set(ranks);
  if (ranks.has(14)) values.add(1);
  let connectedness: Connectedness;
  let straight = false;
  for (let low = 1; low <= 10 && !straight; low++) {
    let n = 0;
    for (let r = low; r < low + 5; r++) if (values.has(r)) n++;
    straight = n >= 3;
  }
  if (straight) {
    connectedness = 'straightPossible';
  } else {
    const ordered = [...values].sort((a, b) => a - b);
    let gap = 99;
    for (let i = 1; i < ordered.length; i++) gap = Math.min(gap, ordered[i] - ordered[i - 1]);
    connectedness = gap <= 2 ? 'connected' : gap <= 4 ? 'gapped' : 'disconnected';
  }
  return {
    highCard: HIGH_CARDS[14 - Math.max(...ranks)],
    suitPattern: SUIT_PATTERNS[Math.min(suits.size, 3) - 1],
    pairing: PAIRINGS[Math.max(0, 3 - ranks.size)],
    connectedness,
  };
}
