import { describe, expect, it } from 'vitest';
import { canonicalIndex, combosOfIsoHand, isoHandByName, NUM_COMBOS } from '../../cards/hands';
import { parseCard } from '../../cards/cards';
import {
  balance, lockEntries, resolveLock, toFrequencies, wholeHands, withLocked, withoutLocked,
} from './nodeLocks';

const combos = (name: string) => combosOfIsoHand(isoHandByName(name)!);
const combo = (text: string) => canonicalIndex(parseCard(text.slice(0, 2))!, parseCard(text.slice(2))!)!;

describe('node locks in the lock editor', () => {
  it('resolves entries with later ones overriding earlier ones, and writes the same lock back', () => {
    const lock = { path: [0], set: [{ hands: 'all', frequencies: [1, 0] }, { hands: 'AA,AhKd', frequencies: [0, 1] }] };
    const locked = resolveLock(lock);
    expect(locked.size).toBe(NUM_COMBOS);
    expect(locked.get(combos('AA')[0])).toEqual([0, 1]);
    expect(locked.get(combo('AhKd'))).toEqual([0, 1]);
    expect(locked.get(combo('AhKc'))).toEqual([1, 0]);
    expect(lockEntries(locked)).toEqual([{ hands: 'all', frequencies: [1, 0] }, { hands: 'AA,AhKd', frequencies: [0, 1] }]);
  });

  it('unlocking hands of an "all" lock names the rest, and nothing left means no entry', () => {
    const locked = resolveLock({ path: [], set: [{ hands: 'all', frequencies: [0.25, 0.75] }] });
    const rest = withoutLocked(locked, combos('AA'));
    const entries = lockEntries(rest);
    expect(entries).toHaveLength(1);
    expect(entries[0].hands).not.toBe('all');
    // What the entries name again is exactly what was left locked.
    expect(resolveLock({ path: [], set: entries })).toEqual(rest);
    expect(lockEntries(withoutLocked(rest, [...rest.keys()]))).toEqual([]);
    expect(lockEntries(new Map())).toEqual([]);
  });

  it('locks a selection on top of what was locked, grouping equal strategies', () => {
    const before = resolveLock({ path: [], set: [{ hands: 'KK', frequencies: [1, 0] }] });
    const after = withLocked(before, [...combos('QQ'), ...combos('AA')], [0.5, 0.5]);
    expect(lockEntries(after)).toEqual([{ hands: 'AA,QQ', frequencies: [0.5, 0.5] }, { hands: 'KK', frequencies: [1, 0] }]);
    expect(before.size).toBe(6);  // the lock it started from is left as it was
  });

  it.each<[string, number[], number, number, number[]]>([
    ['the others keep their proportions', [50, 30, 20], 0, 80, [80, 12, 8]],
    ['others with nothing share equally', [100, 0, 0], 0, 40, [40, 30, 30]],
    ['a value beyond 100 counts as 100', [20, 80], 1, 150, [0, 100]],
    ['a negative value counts as 0', [20, 80], 1, -5, [100, 0]],
    ['not a number counts as 0', [20, 80], 0, Number.NaN, [0, 100]],
  ])('keeps the sum at 100: %s', (_, percent, index, value, expected) => {
    const out = balance(percent, index, value);
    out.forEach((p, i) => expect(p).toBeCloseTo(expected[i], 10));
    expect(out.reduce((s, p) => s + p, 0)).toBeCloseTo(100, 10);
  });

  it('turns percentages into frequencies that sum to 1', () => {
    const f = toFrequencies([33.3, 33.3, 33.4]);
    expect(f.reduce((s, x) => s + x, 0)).toBeCloseTo(1, 12);
    expect(toFrequencies([0, 0])).toEqual([0.5, 0.5]);
  });

  it('names whole hands when every combination in play is selected', () => {
    const aces = combos('AA');
    const inPlay = (c: number) => !aces.slice(0, 3).includes(c);  // the board holds an ace
    expect(wholeHands(aces.slice(3), inPlay)).toEqual([...aces].sort((a, b) => a - b));
    // One of the three in play missing: the selection stays as it is.
    expect(wholeHands(aces.slice(4), inPlay)).toEqual(aces.slice(4).sort((a, b) => a - b));
  });
});
