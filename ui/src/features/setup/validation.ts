// The set-up menu's checks: which inputs are valid (their titles turn red when
// not) and the messages listed when the user asks to build, solve or estimate.
import { BET_LIST_KEYS, PLAYERS, STREETS, type BetListKey, type PlayerPrefix } from '../../bridge/protocol';
import { isCardValue } from '../../cards/cards';
import { CANONICAL_LIST, NUM_COMBOS } from '../../cards/hands';
import type { Spot } from './spot';

export const SCALAR_FIELDS = [
  'startingPot', 'effectiveStack', 'rake', 'rakeCap',
  'allInThreshold', 'mergingThreshold', 'maxNumberOfActions', 'targetExploitability',
] as const;
export type ScalarField = (typeof SCALAR_FIELDS)[number];

export type ValidityKey = ScalarField | 'board' | 'oopRange' | 'ipRange' | BetListKey;
export type ValidityFlags = Record<ValidityKey, boolean>;

/** Translation key of one failing rule. */
export type ValidationMessageKey =
  | `validation.${ScalarField | 'board'}`
  | `validation.${PlayerPrefix}.${'blocked' | 'range' | `${'flop' | 'turn' | 'river'}${'Bets' | 'Raises' | 'AllIn'}`}`;

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isInt = (v: unknown): v is number => isNum(v) && Number.isInteger(v);

const SCALAR_RULES: Record<ScalarField, (v: unknown) => boolean> = {
  startingPot: (v) => isInt(v) && v > 0,
  effectiveStack: (v) => isInt(v) && v > 0,
  rake: (v) => isNum(v) && v >= 0 && v <= 100,
  // The most rake per pot, in chips: fractions of a chip are fine.
  rakeCap: (v) => isNum(v) && v >= 0,
  allInThreshold: (v) => isNum(v) && v >= 0,
  mergingThreshold: (v) => isNum(v) && v >= 0,
  maxNumberOfActions: (v) => isInt(v) && v >= 0,
  targetExploitability: (v) => isNum(v) && v > 0,
};

export function boardValid(board: readonly unknown[]): boolean {
  return Array.isArray(board) && board.length >= 3 && board.length <= 5 && board.every(isCardValue);
}

/** 1 to 1326 weights, each in [0, 1], at least one above 0. */
export function rangeHasHands(range: readonly unknown[]): boolean {
  return (
    Array.isArray(range) && range.length >= 1 && range.length <= NUM_COMBOS &&
    range.every((w) => isNum(w) && w >= 0 && w <= 1) && range.some((w) => (w as number) > 0)
  );
}

/**
 * Some weighted combination shares no card with the board. Always true while the
 * board is not 3–5 cards long; false when the range is not 1326 weights.
 */
export function rangeNotBlocked(range: readonly unknown[], board: readonly number[]): boolean {
  if (board.length < 3 || board.length > 5) return true;
  if (!Array.isArray(range) || range.length !== NUM_COMBOS) return false;
  const dead = new Set(board);
  return range.some((w, i) => isNum(w) && w > 0 && !dead.has(CANONICAL_LIST[i][0]) && !dead.has(CANONICAL_LIST[i][1]));
}

/**
 * At least one size, each a number above 0 (an empty list fails; so does a size of 0 or
 * one not filled in, which would put a one-chip bet into the tree).
 */
export function betListValid(list: readonly { value: unknown }[]): boolean {
  return Array.isArray(list) && list.length > 0 && list.every((b) => isNum(b?.value) && b.value > 0);
}

/** Every input valid: the flags before the first check. */
export function allValidFlags(): ValidityFlags {
  const keys: ValidityKey[] = [...SCALAR_FIELDS, 'board', 'oopRange', 'ipRange', ...BET_LIST_KEYS];
  return Object.fromEntries(keys.map((k) => [k, true])) as ValidityFlags;
}

/** The validity of every input; bet and raise lists are judged whatever the board. */
export function validityFlags(spot: Spot): ValidityFlags {
  const flags = {} as ValidityFlags;
  for (const f of SCALAR_FIELDS) flags[f] = SCALAR_RULES[f](spot[f]);
  flags.board = boardValid(spot.board);
  for (const p of PLAYERS) {
    const range = spot[`${p}Range`];
    flags[`${p}Range`] = rangeNotBlocked(range, spot.board) && rangeHasHands(range);
  }
  for (const k of BET_LIST_KEYS) flags[k] = betListValid(spot[k]);
  return flags;
}

/**
 * The failing rules in the order the user reads them. Flop lists are checked only
 * on a three-card board, turn lists on a board of at most four cards.
 */
export function validationMessages(spot: Spot): ValidationMessageKey[] {
  const out: ValidationMessageKey[] = [];
  for (const f of SCALAR_FIELDS) if (!SCALAR_RULES[f](spot[f])) out.push(`validation.${f}`);
  if (!boardValid(spot.board)) out.push('validation.board');
  const n = Array.isArray(spot.board) ? spot.board.length : 0;
  for (const p of PLAYERS) {
    const range = spot[`${p}Range`];
    if (!rangeNotBlocked(range, spot.board)) out.push(`validation.${p}.blocked`);
    if (!rangeHasHands(range)) out.push(`validation.${p}.range`);
    for (const street of STREETS) {
      const checked = street === 'Flop' ? n === 3 : street === 'Turn' ? n <= 4 : true;
      if (!checked) continue;
      const s = street.toLowerCase() as 'flop' | 'turn' | 'river';
      if (!betListValid(spot[`${p}${street}Bets`])) out.push(`validation.${p}.${s}Bets`);
      if (!betListValid(spot[`${p}${street}Raises`])) out.push(`validation.${p}.${s}Raises`);
      if (typeof spot[`${p}${street}AllIn`] !== 'boolean') out.push(`validation.${p}.${s}AllIn`);
    }
  }
  return out;
}

/** The alert text: the header, an empty line, then "• message" per failing rule. */
export function validationAlertText(messages: readonly string[], header: string): string {
  return [header, '', ...messages.map((m) => `• ${m}`)].join('\n');
}
