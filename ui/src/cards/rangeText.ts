// Range weights ⇄ text. Two forms, both read back by parseRangeText:
// - the summary under a player's range in the set-up menu ("22-55, A2o-A5o, K9s-KQs:0.5,
//   AhKh"), grouped as players scan a range, with weights to SUMMARY_WEIGHT_DECIMALS;
// - the exchange form players paste and copy ("AA,KK:0.5,AKs,T9s-T6s,AhKd:0.25"),
//   which carries weights exactly.
import { cardText, parseCard, RANK_CHARS } from './cards';
import { CANONICAL_LIST, canonicalIndex, combosOfIsoHand, ISO_HANDS, isoHandByName, NUM_COMBOS } from './hands';

const rankChar = (r: number) => RANK_CHARS[r - 1];

/** Decimals of the weights a summary writes: it reads back exactly for weights in steps of 0.001. */
export const SUMMARY_WEIGHT_DECIMALS = 3;

/** A weight as the summary writes it: at most SUMMARY_WEIGHT_DECIMALS decimals, "1" and "0.5" as such. */
export function summaryWeight(w: number): number {
  return Number((Number.isFinite(w) ? w : 0).toFixed(SUMMARY_WEIGHT_DECIMALS));
}

const withWeightText = (item: string, w: number) => (w === 1 ? item : `${item}:${String(w)}`);

/**
 * Summary text: pairs, then offsuit rows (high card A…3), then suited rows; within a row
 * by lower rank ascending. Neighbouring starting hands whose combinations all share one
 * weight merge into "low-high" runs, with ":weight" unless it is 1 ("22-55", "AQs:0.5");
 * a starting hand whose combinations differ is written as its weighted combinations, in
 * combination order ("AhKh", "AsKs:0.25"). Weights are rounded to
 * SUMMARY_WEIGHT_DECIMALS decimals, and a weight that rounds to 0 is left out. Items are
 * joined by ", "; an empty range gives "".
 */
export function formatRangeSummary(weights: readonly number[]): string {
  const items: string[] = [];
  /** The class's one rounded weight, or null when its combinations differ. */
  const uniform = (h: number): number | null => {
    const cs = combosOfIsoHand(h);
    const w = summaryWeight(weights[cs[0]] ?? 0);
    return cs.every((c) => summaryWeight(weights[c] ?? 0) === w) ? w : null;
  };
  const emitRow = (row: number[]) => {
    let k = 0;
    while (k < row.length) {
      const w = uniform(row[k]);
      if (w === null) {
        for (const c of combosOfIsoHand(row[k])) {
          const cw = summaryWeight(weights[c] ?? 0);
          if (cw > 0) items.push(withWeightText(cardText(CANONICAL_LIST[c][0]) + cardText(CANONICAL_LIST[c][1]), cw));
        }
        k++;
        continue;
      }
      let e = k;
      while (e + 1 < row.length && uniform(row[e + 1]) === w) e++;
      if (w > 0) {
        const low = ISO_HANDS[row[k]].name;
        items.push(withWeightText(e === k ? low : `${low}-${ISO_HANDS[row[e]].name}`, w));
      }
      k = e + 1;
    }
  };
  emitRow(Array.from({ length: 13 }, (_, i) => isoHandByName(rankChar(i + 1) + rankChar(i + 1))!));
  for (const suffix of ['o', 's']) {
    for (let high = 13; high >= 2; high--) {
      emitRow(Array.from({ length: high - 1 }, (_, i) => isoHandByName(rankChar(high) + rankChar(i + 1) + suffix)!));
    }
  }
  return items.join(', ');
}

/** Why a token of pasted range text cannot be read. */
export type RangeTextProblem =
  | 'unknownHand'   // not a starting hand, combination, run or "+" form
  | 'badWeight'     // the part after ":" is not a number from 0 to 1
  | 'badRun'        // the two ends of a run are not of one kind and row
  | 'sameCards';    // a combination of one card twice

export type RangeTextResult =
  | { ok: true; weights: number[] }
  | { ok: false; token: string; problem: RangeTextProblem };

const WEIGHT_RE = /^(?:\d+(?:\.\d*)?|\.\d+)$/;
const CLASS_RE = /^([2-9TJQKA])([2-9TJQKA])([so]?)$/i;

function rankOf(ch: string): number {
  return RANK_CHARS.indexOf(ch.toUpperCase() as (typeof RANK_CHARS)[number]) + 1;
}

interface ClassSpec { high: number; low: number; suffix: '' | 's' | 'o' }

function readClass(text: string): ClassSpec | null {
  const m = CLASS_RE.exec(text);
  if (!m) return null;
  const a = rankOf(m[1]);
  const b = rankOf(m[2]);
  const suffix = m[3].toLowerCase() as ClassSpec['suffix'];
  if (a === b && suffix !== '') return null;
  return { high: Math.max(a, b), low: Math.min(a, b), suffix };
}

/** Class indices named by one class token; "AK" means both AKs and AKo. */
function classHands({ high, low, suffix }: ClassSpec): number[] {
  if (high === low) return [isoHandByName(rankChar(high) + rankChar(high))!];
  const suffixes = suffix === '' ? ['s', 'o'] : [suffix];
  return suffixes.map((s) => isoHandByName(rankChar(high) + rankChar(low) + s)!);
}

/** Canonical indices of one item (without weight), or a problem. */
function readItem(item: string): number[] | RangeTextProblem {
  if (item.length === 4 && /^[2-9TJQKA][cdsh][2-9TJQKA][cdsh]$/i.test(item)) {
    const a = parseCard(item.slice(0, 2));
    const b = parseCard(item.slice(2));
    if (a === null || b === null) return 'unknownHand';
    if (a === b) return 'sameCards';
    return [canonicalIndex(a, b)!];
  }
  const hands: number[] = [];
  if (item.endsWith('+')) {
    const c = readClass(item.slice(0, -1));
    if (!c) return 'unknownHand';
    if (c.high === c.low) {
      for (let r = c.high; r <= 13; r++) hands.push(...classHands({ high: r, low: r, suffix: '' }));
    } else {
      for (let l = c.low; l < c.high; l++) hands.push(...classHands({ ...c, low: l }));
    }
  } else if (item.includes('-')) {
    const parts = item.split('-');
    if (parts.length !== 2) return 'unknownHand';
    const a = readClass(parts[0]);
    const b = readClass(parts[1]);
    if (!a || !b) return 'unknownHand';
    const pairs = a.high === a.low && b.high === b.low;
    if (pairs) {
      for (let r = Math.min(a.high, b.high); r <= Math.max(a.high, b.high); r++) {
        hands.push(...classHands({ high: r, low: r, suffix: '' }));
      }
    } else {
      if (a.high === a.low || b.high === b.low || a.high !== b.high || a.suffix !== b.suffix) return 'badRun';
      for (let l = Math.min(a.low, b.low); l <= Math.max(a.low, b.low); l++) {
        hands.push(...classHands({ ...a, low: l }));
      }
    }
  } else {
    const c = readClass(item);
    if (!c) return 'unknownHand';
    hands.push(...classHands(c));
  }
  return hands.flatMap((h) => combosOfIsoHand(h));
}

/**
 * Reads range text such as "AA,KK:0.5,AKs,T9s-T6s,AhKd:0.25, QQ+, 22-55, AK".
 * Items are separated by commas (spaces and line breaks around them are ignored);
 * ":w" gives a weight from 0 to 1 (default 1); a later item overrides an earlier one
 * for the combinations they share. Hands not named get weight 0.
 * Returns 1326 weights by canonical index, or the first token it cannot read and why.
 */
export function parseRangeText(text: string): RangeTextResult {
  const weights = new Array<number>(NUM_COMBOS).fill(0);
  for (const raw of text.split(/[,;\n]/)) {
    const token = raw.trim();
    if (token === '') continue;
    const colon = token.indexOf(':');
    const item = (colon < 0 ? token : token.slice(0, colon)).trim();
    let weight = 1;
    if (colon >= 0) {
      const w = token.slice(colon + 1).trim();
      weight = Number(w);
      if (!WEIGHT_RE.test(w) || !(weight >= 0 && weight <= 1)) return { ok: false, token, problem: 'badWeight' };
    }
    const combos = readItem(item);
    if (typeof combos === 'string') return { ok: false, token, problem: combos };
    for (const c of combos) weights[c] = weight;
  }
  return { ok: true, weights };
}

/**
 * Writes weights in the exchange form: whole starting hands whose combinations share
 * one weight as hands (runs of neighbours with the same weight merged high-first,
 * "KK-TT", "T9s-T6s"), every other weighted combination on its own ("AhKd:0.25").
 * Weights are written in the shortest form that reads back to the same number, so
 * parseRangeText(formatRangeText(w)) gives w again (for weights in [0, 1]).
 */
export function formatRangeText(weights: readonly number[]): string {
  const uniform = (h: number): number | null => {
    const cs = combosOfIsoHand(h);
    const w = weights[cs[0]] ?? 0;
    return cs.every((c) => (weights[c] ?? 0) === w) ? w : null;
  };
  const items: string[] = [];
  const singles: number[] = [];
  // Rows of classes in which neighbours may merge: the pairs, then each suited and offsuit row.
  const rows: number[][] = [];
  rows.push(ISO_HANDS.map((_, h) => h).filter((h) => ISO_HANDS[h].kind === 'pair'));
  for (const kind of ['suited', 'offsuit'] as const) {
    for (let high = 13; high >= 2; high--) {
      rows.push(ISO_HANDS.map((_, h) => h).filter((h) => ISO_HANDS[h].kind === kind && ISO_HANDS[h].high === high));
    }
  }
  for (const row of rows) {
    let k = 0;
    while (k < row.length) {
      const w = uniform(row[k]);
      if (w === null) {
        singles.push(...combosOfIsoHand(row[k]).filter((c) => (weights[c] ?? 0) > 0));
        k++;
        continue;
      }
      let e = k;
      while (e + 1 < row.length && uniform(row[e + 1]) === w) e++;
      if (w > 0) {
        const first = ISO_HANDS[row[k]].name;
        items.push(withWeightText(e === k ? first : `${first}-${ISO_HANDS[row[e]].name}`, w));
      }
      k = e + 1;
    }
  }
  singles.sort((a, b) => a - b);
  for (const c of singles) {
    const [a, b] = CANONICAL_LIST[c];
    items.push(withWeightText(cardText(a) + cardText(b), weights[c]));
  }
  return items.join(',');
}
