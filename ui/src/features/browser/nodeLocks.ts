// Node locks as the lock editor works on them: a lock's entries resolved to one strategy per
// combination, changed for a selection of combinations, and written back as entries the host
// reads ("all" or range text without weights, later entries overriding earlier ones).
import type { NodeLockEntry, NodeLockSpec } from '../../bridge/protocol';
import { formatRangeText, parseRangeText } from '../../cards/rangeText';
import { combosOfIsoHand, ISO_HANDS, NUM_COMBOS } from '../../cards/hands';

/** Per locked combination (canonical index), its frequencies in the node's action order. */
export type LockedStrategies = Map<number, number[]>;

/** The combinations an entry's hands name; empty when the text cannot be read. */
export function entryCombos(hands: string): number[] {
  if (hands === 'all') return Array.from({ length: NUM_COMBOS }, (_, c) => c);
  const r = parseRangeText(hands);
  if (!r.ok) return [];
  const out: number[] = [];
  r.weights.forEach((w, c) => {
    if (w > 0) out.push(c);
  });
  return out;
}

/**
 * `selection` with every combination of each starting hand whose combinations in play are all
 * selected (`inPlay` tells which are): the host ignores those not in play, and the text then names
 * whole hands ("AA") rather than the ones the board leaves ("AcAs,AcAd,AsAd").
 */
export function wholeHands(selection: readonly number[], inPlay: (c: number) => boolean): number[] {
  const chosen = new Set(selection);
  for (let h = 0; h < ISO_HANDS.length; h++) {
    const cs = combosOfIsoHand(h);
    const playing = cs.filter(inPlay);
    if (playing.length > 0 && playing.every((c) => chosen.has(c))) for (const c of cs) chosen.add(c);
  }
  return [...chosen].sort((a, b) => a - b);
}

/** What a lock's entries make of every combination they name. */
export function resolveLock(lock: NodeLockSpec | undefined): LockedStrategies {
  const out: LockedStrategies = new Map();
  for (const e of lock?.set ?? []) for (const c of entryCombos(e.hands)) out.set(c, [...e.frequencies]);
  return out;
}

/** The combinations of `selection` locked to `frequencies`, on top of `locked`. */
export function withLocked(locked: LockedStrategies, selection: readonly number[], frequencies: readonly number[]): LockedStrategies {
  const out = new Map(locked);
  for (const c of selection) out.set(c, [...frequencies]);
  return out;
}

/** `locked` without the combinations of `selection`. */
export function withoutLocked(locked: LockedStrategies, selection: readonly number[]): LockedStrategies {
  const out = new Map(locked);
  for (const c of selection) out.delete(c);
  return out;
}

/**
 * Entries that lock exactly `locked`: one per distinct strategy, the largest group first. When
 * every combination is locked that group is written as "all" (the later entries override it), so
 * the usual "all hands, but these otherwise" reads as it was meant. Empty when nothing is locked.
 */
export function lockEntries(locked: LockedStrategies): NodeLockEntry[] {
  const everything = locked.size === NUM_COMBOS;
  const groups = new Map<string, { frequencies: number[]; combos: number[] }>();
  for (const [c, f] of locked) {
    const key = f.join(',');
    const g = groups.get(key) ?? { frequencies: f, combos: [] };
    g.combos.push(c);
    groups.set(key, g);
  }
  return [...groups.values()]
    .sort((a, b) => b.combos.length - a.combos.length)
    .map((g, i) => {
      if (everything && i === 0) return { hands: 'all', frequencies: g.frequencies };
      const weights = new Array<number>(NUM_COMBOS).fill(0);
      for (const c of g.combos) weights[c] = 1;
      return { hands: formatRangeText(weights), frequencies: g.frequencies };
    });
}

/**
 * Percentages that keep their sum at 100 when action `index` is set to `value`: the other
 * actions share what is left in the proportions they had (equally when they had nothing).
 */
export function balance(percent: readonly number[], index: number, value: number): number[] {
  const v = Math.min(Math.max(Number.isFinite(value) ? value : 0, 0), 100);
  const others = percent.reduce((s, p, i) => (i === index ? s : s + p), 0);
  const rest = 100 - v;
  const n = percent.length - 1;
  return percent.map((p, i) => {
    if (i === index) return v;
    if (n === 0) return 0;
    return others > 0 ? (p / others) * rest : rest / n;
  });
}

/** Percentages as the host's frequencies (fractions summing to 1 within rounding). */
export function toFrequencies(percent: readonly number[]): number[] {
  const total = percent.reduce((s, p) => s + p, 0);
  return percent.map((p) => (total > 0 ? p / total : 1 / percent.length));
}

/** The path of the node at `index` of the line: the steps taken before it. */
export function nodePath(history: readonly number[], index: number): number[] {
  return history.slice(0, index);
}

export function samePath(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

/** The lock set at exactly `path`, if any. */
export function lockAt(locks: readonly NodeLockSpec[], path: readonly number[]): NodeLockSpec | undefined {
  return locks.find((l) => samePath(l.path, path));
}
