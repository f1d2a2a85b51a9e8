import { describe, expect, it } from 'vitest';
import { cardRank, cardSuit, cardText, parseCard } from './cards';
import {
  CANONICAL_LIST, canonicalIndex, HAND_RANKING, ISO_HANDS, isoHandAtCell, isoHandByName, isoHandOfCombo, rangeFromPercent,
} from './hands';

const text = (i: number) => CANONICAL_LIST[i].map(cardText).join('');

describe('card codes', () => {
  it.each([
    [52, 13, 4, 'Ah'], [49, 13, 1, 'Ac'], [1, 1, 1, '2c'], [34, 9, 2, 'Td'],
  ])('card %i is rank %i suit %i (%s) and reads back', (v, rank, suit, name) => {
    expect([cardRank(v), cardSuit(v), cardText(v)]).toEqual([rank, suit, name]);
    expect(parseCard(name)).toBe(v);
  });
  it('refuses text that is not a card', () => {
    expect([parseCard('1h'), parseCard('Ax'), parseCard('A'), parseCard('Ahh')]).toEqual([null, null, null, null]);
  });
});

describe('canonical order', () => {
  it.each([
    [0, 'AcAh'], [1, 'AcAs'], [5, 'AsAd'], [6, 'KcKh'], [77, '2s2d'], [78, 'AcKc'], [389, '3h2h'],
    [390, 'AcKd'], [401, 'AhKs'], [1325, '3h2s'],
  ])('index %i is %s', (i, name) => expect(text(i)).toBe(name));

  it('has 1326 distinct combinations whose lookup in either card order gives the index back', () => {
    expect(CANONICAL_LIST).toHaveLength(1326);
    CANONICAL_LIST.forEach(([a, b], i) => {
      expect(canonicalIndex(a, b)).toBe(i);
      expect(canonicalIndex(b, a)).toBe(i);
    });
  });

  it('numbers classes like the host: first indices and class of an index', () => {
    expect(['AA', '22', 'AKs', '32s', 'AKo', '32o'].map((n) => ISO_HANDS[isoHandByName(n)!].first)).toEqual([0, 72, 78, 386, 390, 1314]);
    expect([isoHandByName('AKs'), isoHandByName('32s'), isoHandByName('AKo'), isoHandByName('Q8o')]).toEqual([13, 90, 91, 117]);
    for (let i = 0; i < 1326; i++) expect(ISO_HANDS[isoHandOfCombo(i)].first).toBeLessThanOrEqual(i);
  });

  it('lays the grid out with pairs on the diagonal, suited above and offsuit below', () => {
    expect(ISO_HANDS[isoHandAtCell(0, 0)].name).toBe('AA');
    expect(ISO_HANDS[isoHandAtCell(0, 1)].name).toBe('AKs');
    expect(ISO_HANDS[isoHandAtCell(1, 0)].name).toBe('AKo');
    expect(ISO_HANDS[isoHandAtCell(12, 11)].name).toBe('32o');
    expect(ISO_HANDS[isoHandAtCell(11, 12)].name).toBe('32s');
  });
});

describe('percentage ranges', () => {
  const classes = (w: number[]) => new Set(w.flatMap((x, i) => (x > 0 ? [isoHandOfCombo(i)] : [])));
  it('ranks 169 distinct classes', () => expect(new Set(HAND_RANKING).size).toBe(169));
  it.each([[0.45, 77], [0.65, 110], [1, 169], [0.005, 1]])('top %f takes %i starting hands', (p, n) => {
    expect(classes(rangeFromPercent(p)).size).toBe(n);
  });
  it.each([0, -0.1, 1.01, Number.NaN])('refuses %f', (p) => {
    expect(() => rangeFromPercent(p)).toThrow('Percent must be between 0 and 1');
  });
});
