import { describe, expect, it } from 'vitest';
import { canonicalIndex, combosOfIsoHand, isoHandByName, NUM_COMBOS } from './hands';
import { parseCard } from './cards';
import { formatRangeSummary, formatRangeText, parseRangeText, SUMMARY_WEIGHT_DECIMALS, summaryWeight } from './rangeText';
import { SUMMARY_CASES } from './rangeTextCases';

/** Weights with the named starting hands (and "AhKd"-style combinations) at weight w. */
function weightsOf(entries: Array<[string, number]>): number[] {
  const w = new Array<number>(NUM_COMBOS).fill(0);
  for (const [name, weight] of entries) {
    if (name.length === 4) w[canonicalIndex(parseCard(name.slice(0, 2))!, parseCard(name.slice(2))!)!] = weight;
    else for (const c of combosOfIsoHand(isoHandByName(name)!)) w[c] = weight;
  }
  return w;
}

describe('range summary', () => {
  it.each(SUMMARY_CASES.map((c) => [c.name, c] as const))('%s', (_, c) => {
    expect(formatRangeSummary(weightsOf(c.weights))).toBe(c.text);
  });

  it('reads the full range as the documented sequence', () => {
    const text = formatRangeSummary(new Array(NUM_COMBOS).fill(1));
    expect(text.startsWith('22-AA, A2o-AKo, K2o-KQo')).toBe(true);
    expect(text.endsWith('32o, A2s-AKs, K2s-KQs, Q2s-QJs, J2s-JTs, T2s-T9s, 92s-98s, 82s-87s, 72s-76s, 62s-65s, 52s-54s, 42s-43s, 32s')).toBe(true);
  });

  it('reads back to the same weights, for random ranges in steps of 0.001', () => {
    let seed = 777;
    const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const step = 10 ** -SUMMARY_WEIGHT_DECIMALS;
    const weight = () => (rand() < 0.4 ? 0 : rand() < 0.3 ? 1 : summaryWeight(Math.floor(rand() / step) * step));
    for (let trial = 0; trial < 40; trial++) {
      const w = new Array<number>(NUM_COMBOS).fill(0);
      for (let h = 0; h < 169; h++) {
        const uniform = rand() < 0.7;
        const classWeight = weight();
        for (const c of combosOfIsoHand(h)) w[c] = uniform ? classWeight : weight();
      }
      const text = formatRangeSummary(w);
      expect(parseRangeText(text), text).toEqual({ ok: true, weights: w });
    }
  });
});

describe('range text in the exchange form', () => {
  it('reads the common form with weights, runs and single combinations', () => {
    const r = parseRangeText('AA,KK:0.5,AKs,T9s-T6s,AhKd:0.25');
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(r.weights).toEqual(
      weightsOf([['AA', 1], ['KK', 0.5], ['AKs', 1], ['T9s', 1], ['T8s', 1], ['T7s', 1], ['T6s', 1], ['AhKd', 0.25]]),
    );
  });

  it.each<[string, string, Array<[string, number]>]>([
    ['"+" on pairs', 'JJ+', [['JJ', 1], ['QQ', 1], ['KK', 1], ['AA', 1]]],
    ['"+" on a suited hand', 'KTs+', [['KTs', 1], ['KJs', 1], ['KQs', 1]]],
    ['no suffix means suited and offsuit', 'AK:0.3', [['AKs', 0.3], ['AKo', 0.3]]],
    ['pair runs in either direction', '55-22, 88-99', [['22', 1], ['33', 1], ['44', 1], ['55', 1], ['88', 1], ['99', 1]]],
    ['the summary form, spaces and line breaks', '22-33, A2o-A3o,\nK9s-KTs', [['22', 1], ['33', 1], ['A2o', 1], ['A3o', 1], ['K9s', 1], ['KTs', 1]]],
    ['a later item overrides an earlier one', 'AKs, AhKh:0', [['AKs', 1], ['AhKh', 0]]],
    ['lower-case ranks and weight ".5"', 'aks:.5', [['AKs', 0.5]]],
    ['an empty text', '  ', []],
  ])('%s', (_, text, entries) => {
    const r = parseRangeText(text);
    expect(r).toEqual({ ok: true, weights: weightsOf(entries) });
  });

  it.each<[string, string, string]>([
    ['AA,XYs,KK', 'XYs', 'unknownHand'],
    ['AA,KK:1.5', 'KK:1.5', 'badWeight'],
    ['QQ:-0.5', 'QQ:-0.5', 'badWeight'],
    ['AKs:abc', 'AKs:abc', 'badWeight'],
    ['AKs:', 'AKs:', 'badWeight'],
    ['AKs-KQs', 'AKs-KQs', 'badRun'],
    ['A5s-A2o', 'A5s-A2o', 'badRun'],
    ['AA-AKs', 'AA-AKs', 'badRun'],
    ['AhAh', 'AhAh', 'sameCards'],
    ['AAs', 'AAs', 'unknownHand'],
    ['AK-', 'AK-', 'unknownHand'],
    ['22-33-44', '22-33-44', 'unknownHand'],
  ])('%s names the token %s (%s)', (text, token, problem) => {
    expect(parseRangeText(text)).toEqual({ ok: false, token, problem });
  });

  it.each<[string, Array<[string, number]>, string]>([
    ['runs high first, weights only when not 1', [['AA', 1], ['KK', 1], ['QQ', 0.5], ['T9s', 1], ['T8s', 1], ['T7s', 1], ['T6s', 1]], 'AA-KK,QQ:0.5,T9s-T6s'],
    ['a partly weighted class as combinations', [['AhKd', 0.25], ['AcKc', 1]], 'AcKc,AhKd:0.25'],
    ['nothing', [], ''],
  ])('writes %s', (_, entries, expected) => {
    expect(formatRangeText(weightsOf(entries))).toBe(expected);
  });

  it('reads back exactly what it writes, for random ranges with awkward weights', () => {
    let seed = 12345;
    const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const palette = [0, 0, 1, 0.5, 0.25, 0.123456789, 1 / 3, 0.07];
    for (let trial = 0; trial < 50; trial++) {
      const w = new Array<number>(NUM_COMBOS).fill(0);
      for (let h = 0; h < 169; h++) {
        const uniform = rand() < 0.7;
        const classWeight = palette[Math.floor(rand() * palette.length)];
        for (const c of combosOfIsoHand(h)) w[c] = uniform ? classWeight : palette[Math.floor(rand() * palette.length)];
      }
      const text = formatRangeText(w);
      expect(parseRangeText(text)).toEqual({ ok: true, weights: w });
    }
  });

  it('writes every weighted combination of a non-uniform class and nothing else', () => {
    const w = weightsOf([['AsAd', 0.5]]);
    expect(formatRangeText(w)).toBe('AsAd:0.5');
  });
});
