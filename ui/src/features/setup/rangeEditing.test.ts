import { describe, expect, it } from 'vitest';
import { combosOfIsoHand, HAND_RANKING, isoHandByName, isoHandOfCombo, NUM_COMBOS } from '../../cards/hands';
import { paintHand, percentPositions, percentRange, strokeMode, toggleCombo } from './rangeEditing';

const hands = (w: number[]) => new Set(w.flatMap((x, i) => (x > 0 ? [isoHandOfCombo(i)] : [])));
const AA = isoHandByName('AA')!;

describe('percentage slider', () => {
  it.each<[number, number, number, number, number]>([
    [0, 0.1, 0, 17, 18],
    [0, 1, 0, 169, 169],
    [0, 0.01, 0, 2, 3],
    [0.5, 0.51, 84, 87, 4],
    [0.99, 1, 167, 169, 2],
  ])('ends %f–%f select positions %i–%i (%i hands), both inclusive', (a, b, lo, hi, count) => {
    expect(percentPositions(a, b)).toEqual({ lo, hi });
    const { weights, selected } = percentRange(a, b, 1);
    expect(hands(weights).size).toBe(count);
    expect(selected).toBe(HAND_RANKING[lo]);
    expect(hands(weights).has(HAND_RANKING[lo])).toBe(true);
  });

  it('gives the chosen hands the brush weight and everything else 0', () => {
    const { weights } = percentRange(0, 0.1, 0.4);
    expect(new Set(weights)).toEqual(new Set([0, 0.4]));
    for (const c of combosOfIsoHand(HAND_RANKING[17])) expect(weights[c]).toBe(0.4);
    for (const c of combosOfIsoHand(HAND_RANKING[18])) expect(weights[c]).toBe(0);
  });
});

describe('painting', () => {
  const empty = new Array<number>(NUM_COMBOS).fill(0);
  it.each<[string, number, number, string]>([
    ['an empty hand activates', 0, 1, 'activate'],
    ['a hand at another weight is reweighted', 0.5, 1, 'reweight'],
    ['a hand at the brush weight is cleared', 0.5, 0.5, 'deactivate'],
  ])('%s', (_, start, brush, mode) => {
    const w = paintHand(empty, AA, 'reweight', start || 0);
    expect(strokeMode(start === 0 ? empty : w, AA, brush)).toBe(mode);
  });

  it('paints all combinations of a hand with the brush, or clears them', () => {
    const on = paintHand(empty, AA, 'activate', 0.3);
    expect(combosOfIsoHand(AA).map((c) => on[c])).toEqual([0.3, 0.3, 0.3, 0.3, 0.3, 0.3]);
    expect(on.filter((x) => x > 0)).toHaveLength(6);
    const off = paintHand(on, AA, 'deactivate', 0.3);
    expect(off).toEqual(empty);
    expect(on[0]).toBe(0.3);
  });

  it('toggles one combination between 0 and the brush weight', () => {
    const once = toggleCombo(empty, 7, 0.6);
    expect(once[7]).toBe(0.6);
    expect(toggleCombo(once, 7, 0.6)[7]).toBe(0);
    expect(toggleCombo(once, 7, 1)[7]).toBe(1);
  });
});
