// The spot in interface units (whole percentages) and its conversion to and from
// the payload units the host uses (fractions).
import { rangeFromPercent } from '../../cards/hands';
import {
  ALL_IN_KEYS, BET_LIST_KEYS, BetType, type Bet, type BetListKey, type IPostFlopStartingParameters,
} from '../../bridge/protocol';

/**
 * Same shape as the payload; rake, thresholds and bet values in whole percent, and
 * `rakeCap` as the most rake a pot pays, in chips (the payload's cap is the pot the rake
 * applies to). The storage mode is always stated here (the payload may leave it out,
 * meaning false).
 */
export type Spot = IPostFlopStartingParameters & { compressedStorage: boolean };

/**
 * The payload's cap (whole chips of pot the rake applies to) for a rake of `ratePercent`
 * and at most `maxRake` chips of rake per pot: maxRake ÷ rate, rounded, at least 1. 0 (no
 * cap) when there is no most, and when there is no rake, which needs no cap.
 */
export function rakeCapFromMaxRake(ratePercent: number, maxRake: number): number {
  if (!(ratePercent > 0) || !(maxRake > 0)) return 0;
  return Math.max(1, Math.round(maxRake / (ratePercent / 100)));
}

/** The most rake per pot, in chips (two decimals), of a payload's rake fraction and cap; 0 for no cap or no rake. */
export function maxRakeFromRakeCap(rateFraction: number, rakeCap: number): number {
  if (!(rateFraction > 0) || !(rakeCap > 0)) return 0;
  return Math.round(rateFraction * rakeCap * 100) / 100;
}

const percentBet = (value: number): Bet => ({ value, betType: BetType.PERCENT });

/** The interface's own spot, shown until start-up has fetched the host's. */
export function defaultSpot(): Spot {
  const bets = Object.fromEntries(BET_LIST_KEYS.map((k) => [k, [percentBet(55)]])) as Record<BetListKey, Bet[]>;
  const allIns = Object.fromEntries(ALL_IN_KEYS.map((k) => [k, true]));
  return {
    startingPot: 25,
    effectiveStack: 50,
    rake: 0,
    rakeCap: 0,
    allInThreshold: 67,
    mergingThreshold: 10,
    maxNumberOfActions: 4,
    targetExploitability: 0.5,
    board: [52, 40, 34, 26, 44],
    oopRange: rangeFromPercent(0.45),
    ipRange: rangeFromPercent(0.65),
    compressedStorage: false,
    ...bets,
    ...allIns,
  } as Spot;
}

const PERCENT_FIELDS = ['rake', 'allInThreshold', 'mergingThreshold'] as const;

function cloneSpot(spot: IPostFlopStartingParameters): Spot {
  // Locks belong to a built tree, not to the spot: a new build starts without them.
  const { nodeLocks: _locks, ...rest } = spot;
  const copy = {
    ...rest,
    board: [...spot.board],
    oopRange: [...spot.oopRange],
    ipRange: [...spot.ipRange],
    compressedStorage: spot.compressedStorage === true,
  } as Spot;
  for (const k of BET_LIST_KEYS) copy[k] = spot[k].map((b) => ({ ...b }));
  return copy;
}

/**
 * Interface units → payload: a deep copy with rake, the two thresholds and every
 * bet and raise value divided by 100 and the most rake per pot turned into the cap on
 * the pot; everything else unchanged (the storage mode is always sent, as true or false).
 */
export function transformPostFlopStartingParams(spot: Spot): IPostFlopStartingParameters {
  const out = cloneSpot(spot);
  for (const f of PERCENT_FIELDS) out[f] = spot[f] / 100;
  out.rakeCap = rakeCapFromMaxRake(spot.rake, spot.rakeCap);
  for (const k of BET_LIST_KEYS) out[k] = spot[k].map((b) => ({ ...b, value: b.value / 100 }));
  return out;
}

/**
 * Payload → interface units: a deep copy with rake, the two thresholds and every
 * bet and raise value multiplied by 100 and rounded to the nearest whole number, and the
 * cap on the pot turned into the most rake per pot; an absent storage mode reads as false.
 */
export function deTransformPostFlopStartingParams(payload: IPostFlopStartingParameters): Spot {
  const out = cloneSpot(payload);
  for (const f of PERCENT_FIELDS) out[f] = Math.round(payload[f] * 100);
  out.rakeCap = maxRakeFromRakeCap(payload.rake, payload.rakeCap);
  for (const k of BET_LIST_KEYS) out[k] = payload[k].map((b) => ({ ...b, value: Math.round(b.value * 100) }));
  return out;
}

/** The six IP bet and raise lists replaced by copies of the OOP ones; all-in switches untouched. */
export function copyOtherBets(spot: Spot): Spot {
  const out = { ...spot };
  for (const k of BET_LIST_KEYS) {
    if (k.startsWith('ip')) {
      const source = ('oop' + k.slice(2)) as BetListKey;
      out[k] = spot[source].map((b) => ({ ...b }));
    }
  }
  return out;
}
