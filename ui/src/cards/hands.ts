// The fixed order of the 1326 two-card combinations (canonical index) and of the
// 169 starting-hand classes (isomorphic hands), identical to the host's tables.
import { cardValue, type CardValue, RANK_CHARS } from './cards';

export const NUM_COMBOS = 1326;
export const NUM_ISO_HANDS = 169;

// Suit pairs (1 = c, 2 = d, 3 = s, 4 = h) within a class, in the host's order.
// The offsuit sequence is irregular on purpose: every table keyed by canonical
// index depends on it.
const PAIR_SUITS: ReadonlyArray<readonly [number, number]> = [
  [1, 4], [1, 3], [1, 2], [4, 3], [4, 2], [3, 2],
];
const SUITED_SUITS: ReadonlyArray<readonly [number, number]> = [[1, 1], [2, 2], [3, 3], [4, 4]];
const OFFSUIT_SUITS: ReadonlyArray<readonly [number, number]> = [
  [1, 2], [1, 3], [1, 4], [2, 1], [2, 3], [2, 4], [3, 4], [3, 2], [3, 1], [4, 2], [4, 1], [4, 3],
];

export type Combo = readonly [CardValue, CardValue];

export interface IsoHandInfo {
  /** "AA", "AKs", "AKo". */
  name: string;
  /** Rank 1…13 of the higher card (2…A). */
  high: number;
  /** Rank 1…13 of the lower card; equals `high` for pairs. */
  low: number;
  kind: 'pair' | 'suited' | 'offsuit';
  /** First canonical index of the class. */
  first: number;
  /** Number of combinations: 6, 4 or 12. */
  count: number;
}

function buildTables(): { hands: IsoHandInfo[]; combos: Combo[] } {
  const hands: IsoHandInfo[] = [];
  const combos: Combo[] = [];
  for (let r = 13; r >= 1; r--) {
    hands.push({ name: RANK_CHARS[r - 1] + RANK_CHARS[r - 1], high: r, low: r, kind: 'pair', first: combos.length, count: 6 });
    for (const [a, b] of PAIR_SUITS) combos.push([cardValue(r, a), cardValue(r, b)]);
  }
  for (const kind of ['suited', 'offsuit'] as const) {
    const suits = kind === 'suited' ? SUITED_SUITS : OFFSUIT_SUITS;
    for (let h = 13; h >= 2; h--) {
      for (let l = h - 1; l >= 1; l--) {
        const name = RANK_CHARS[h - 1] + RANK_CHARS[l - 1] + (kind === 'suited' ? 's' : 'o');
        hands.push({ name, high: h, low: l, kind, first: combos.length, count: suits.length });
        for (const [a, b] of suits) combos.push([cardValue(h, a), cardValue(l, b)]);
      }
    }
  }
  return { hands, combos };
}

const tables = buildTables();

/** The 169 classes in `IsomorphicHands` order. */
export const ISO_HANDS: readonly IsoHandInfo[] = tables.hands;
/** The 1326 combinations by canonical index. */
export const CANONICAL_LIST: readonly Combo[] = tables.combos;

const ISO_BY_NAME = new Map(ISO_HANDS.map((h, i) => [h.name, i]));

/** Class index 0…168 of a name such as "AA", "AKs", "AKo", or undefined. */
export function isoHandByName(name: string): number | undefined {
  return ISO_BY_NAME.get(name);
}

/** Class 0…168 of a canonical index 0…1325. */
export function isoHandOfCombo(i: number): number {
  if (i < 78) return Math.floor(i / 6);
  if (i < 390) return Math.floor((i - 78) / 4) + 13;
  return Math.floor((i - 390) / 12) + 91;
}

/** Canonical indices of a class, in order. */
export function combosOfIsoHand(h: number): number[] {
  const { first, count } = ISO_HANDS[h];
  return Array.from({ length: count }, (_, k) => first + k);
}

const COMBO_INDEX = new Map<number, number>();
CANONICAL_LIST.forEach(([a, b], i) => {
  COMBO_INDEX.set(a * 64 + b, i);
  COMBO_INDEX.set(b * 64 + a, i);
});

/** Canonical index of two different cards in either order, or undefined. */
export function canonicalIndex(a: CardValue, b: CardValue): number | undefined {
  return COMBO_INDEX.get(a * 64 + b);
}

/**
 * Class in grid cell (row, col), both indexed by rank from ace (0) to two (12):
 * pairs on the diagonal, suited above it, offsuit below.
 */
export function isoHandAtCell(row: number, col: number): number {
  const rr = 13 - row;
  const cr = 13 - col;
  if (row === col) return isoHandByName(RANK_CHARS[rr - 1] + RANK_CHARS[rr - 1])!;
  if (row < col) return isoHandByName(RANK_CHARS[rr - 1] + RANK_CHARS[cr - 1] + 's')!;
  return isoHandByName(RANK_CHARS[cr - 1] + RANK_CHARS[rr - 1] + 'o')!;
}

/** Starting hands best first, as percentage ranges take them. */
export const HAND_RANKING_NAMES = (
  'AA KK AKs QQ AKo JJ AQs TT AQo 99 AJs 88 ATs AJo 77 66 ATo A9s 55 A8s KQs 44 A9o A7s KJs A5s A8o A6s A4s 33 ' +
  'KTs A7o A3s KQo A2s A5o A6o A4o KJo QJs A3o 22 K9s A2o KTo QTs K8s K7s JTs K9o K6s QJo Q9s K5s K8o K4s QTo K7o ' +
  'K3s K2s Q8s K6o J9s K5o Q9o JTo K4o Q7s T9s Q6s K3o J8s Q5s K2o Q8o Q4s J9o Q3s T8s J7s Q7o Q2s Q6o 98s Q5o J8o ' +
  'T9o J6s T7s J5s Q4o J4s J7o Q3o 97s T8o J3s T6s Q2o J2s 87s J6o 98o T7o 96s J5o T5s T4s 86s J4o T6o 97o T3s 76s ' +
  '95s J3o T2s 87o 85s 96o T5o J2o 75s 94s T4o 65s 86o 93s 84s 95o T3o 76o 92s 74s 54s T2o 85o 64s 83s 94o 75o 82s ' +
  '73s 93o 65o 53s 63s 84o 92o 43s 74o 72s 54o 64o 52s 62s 83o 42s 82o 73o 53o 63o 32s 43o 72o 52o 62o 42o 32o'
).split(' ');

/** Class indices best first (169 entries). */
export const HAND_RANKING: readonly number[] = HAND_RANKING_NAMES.map((n) => isoHandByName(n)!);

/**
 * Weights of the top fraction p (0 < p ≤ 1) of the ranking: positions below p × 169 get 1.
 * Throws "Percent must be between 0 and 1" otherwise.
 */
export function rangeFromPercent(p: number): number[] {
  if (!(p > 0 && p <= 1)) throw new RangeError('Percent must be between 0 and 1');
  const w = new Array<number>(NUM_COMBOS).fill(0);
  for (let k = 0; k < NUM_ISO_HANDS && k < p * NUM_ISO_HANDS; k++) {
    for (const c of combosOfIsoHand(HAND_RANKING[k])) w[c] = 1;
  }
  return w;
}

/** Mean weight of a class's combinations. */
export function isoHandWeight(weights: readonly number[], h: number): number {
  const { first, count } = ISO_HANDS[h];
  let s = 0;
  for (let k = 0; k < count; k++) s += weights[first + k] ?? 0;
  return s / count;
}
