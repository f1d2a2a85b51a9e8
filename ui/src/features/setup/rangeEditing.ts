// What the range editor's gestures do to a working copy of 1326 weights.
import { combosOfIsoHand, HAND_RANKING, NUM_COMBOS, NUM_ISO_HANDS } from '../../cards/hands';

export type PaintMode = 'activate' | 'reweight' | 'deactivate';

/**
 * The mode of a stroke that starts on starting hand `hand`, from its first
 * combination: empty → activate; a weight other than the brush → reweight;
 * already at the brush weight → deactivate.
 */
export function strokeMode(weights: readonly number[], hand: number, brush: number): PaintMode {
  const w = weights[combosOfIsoHand(hand)[0]];
  if (w === 0) return 'activate';
  return w !== brush ? 'reweight' : 'deactivate';
}

/** A copy of `weights` with every combination of `hand` painted in `mode`. */
export function paintHand(weights: readonly number[], hand: number, mode: PaintMode, brush: number): number[] {
  const out = [...weights];
  const w = mode === 'deactivate' ? 0 : brush;
  for (const c of combosOfIsoHand(hand)) out[c] = w;
  return out;
}

/**
 * Ranking positions chosen by the percentage slider's ends a ≤ b (fractions):
 * lo = max(0, ⌊169a⌋), hi = min(169, ⌈169b⌉), both inclusive.
 */
export function percentPositions(a: number, b: number): { lo: number; hi: number } {
  return { lo: Math.max(0, Math.floor(NUM_ISO_HANDS * a)), hi: Math.min(NUM_ISO_HANDS, Math.ceil(NUM_ISO_HANDS * b)) };
}

/**
 * Weights for the slider's ends: the brush weight for every combination of the hands
 * at ranking positions lo…hi, 0 elsewhere; and the hand at position lo, which becomes
 * the selected one (undefined past the last position).
 */
export function percentRange(a: number, b: number, brush: number): { weights: number[]; selected: number | undefined } {
  const { lo, hi } = percentPositions(a, b);
  const weights = new Array<number>(NUM_COMBOS).fill(0);
  for (let k = lo; k <= hi && k < NUM_ISO_HANDS; k++) {
    for (const c of combosOfIsoHand(HAND_RANKING[k])) weights[c] = brush;
  }
  return { weights, selected: HAND_RANKING[lo] };
}

/** Clicking one combination: back to 0 when it holds the brush weight, else the brush weight. */
export function toggleCombo(weights: readonly number[], combo: number, brush: number): number[] {
  const out = [...weights];
  out[combo] = out[combo] === brush ? 0 : brush;
  return out;
}
