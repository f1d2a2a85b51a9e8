import { describe, expect, it } from 'vitest';
import { BET_LIST_KEYS, BetType, type IPostFlopStartingParameters } from '../../bridge/protocol';
import { copyOtherBets, defaultSpot, deTransformPostFlopStartingParams, transformPostFlopStartingParams } from './spot';

describe('interface units ⇄ payload units', () => {
  it('divides rake, thresholds and every size by 100 and leaves the rest alone', () => {
    const spot = { ...defaultSpot(), rake: 5, rakeCap: 0, allInThreshold: 67, mergingThreshold: 10, targetExploitability: 0.3 };
    spot.oopFlopBets = [{ value: 33, betType: BetType.PERCENT }, { value: 150, betType: BetType.PERCENT }];
    const payload = transformPostFlopStartingParams(spot);
    expect([payload.rake, payload.allInThreshold, payload.mergingThreshold]).toEqual([0.05, 0.67, 0.1]);
    expect(payload.oopFlopBets).toEqual([{ value: 0.33, betType: 0 }, { value: 1.5, betType: 0 }]);
    expect(payload.ipRiverRaises).toEqual([{ value: 0.55, betType: 0 }]);
    expect([payload.startingPot, payload.effectiveStack, payload.rakeCap, payload.maxNumberOfActions, payload.targetExploitability])
      .toEqual([25, 50, 0, 4, 0.3]);
    expect(payload.board).toEqual(spot.board);
    expect(payload.oopRange).toEqual(spot.oopRange);
  });

  it('is a deep copy: editing the payload leaves the spot untouched', () => {
    const spot = defaultSpot();
    const payload = transformPostFlopStartingParams(spot);
    payload.board.push(1);
    payload.oopRange[0] = 0.5;
    payload.oopFlopBets[0].value = 9;
    expect(spot.board).toHaveLength(5);
    expect(spot.oopRange[0]).toBe(1);
    expect(spot.oopFlopBets[0].value).toBe(55);
  });

  it('round-trips every whole percentage from 0 to 1000 exactly in both directions', () => {
    const base = defaultSpot();
    for (let v = 0; v <= 1000; v++) {
      const spot = { ...base, rake: v, allInThreshold: v, mergingThreshold: v };
      for (const k of BET_LIST_KEYS) spot[k] = [{ value: v, betType: BetType.PERCENT }];
      const payload = transformPostFlopStartingParams(spot);
      expect(payload.rake).toBe(Number(`${v}e-2`));
      const back = deTransformPostFlopStartingParams(payload);
      expect([back.rake, back.allInThreshold, back.mergingThreshold, back.ipTurnBets[0].value]).toEqual([v, v, v, v]);
    }
  });

  it.each([
    [0.05, 5], [0.67, 67], [0.1, 10], [0.555, 56], [0.554, 55], [0.005, 1], [1.5, 150], [0, 0],
  ])('a host fraction %f is shown as %i', (fraction, shown) => {
    const payload: IPostFlopStartingParameters = { ...transformPostFlopStartingParams(defaultSpot()), rake: fraction };
    payload.oopTurnRaises = [{ value: fraction, betType: BetType.PERCENT }];
    const spot = deTransformPostFlopStartingParams(payload);
    expect(spot.rake).toBe(shown);
    expect(spot.oopTurnRaises[0].value).toBe(shown);
  });

  it.each([
    ['absent', false, undefined],
    ['false', false, false],
    ['true', true, true],
  ])('reads a host storage mode %s as %s and sends it back stated', (_, shown, hostValue) => {
    const payload: IPostFlopStartingParameters = { ...transformPostFlopStartingParams(defaultSpot()), compressedStorage: hostValue };
    if (hostValue === undefined) delete payload.compressedStorage;
    const spot = deTransformPostFlopStartingParams(payload);
    expect(spot.compressedStorage).toBe(shown);
    const back = transformPostFlopStartingParams(spot);
    expect(Object.hasOwn(back, 'compressedStorage')).toBe(true);
    expect(back.compressedStorage).toBe(shown);
  });

  it('keeps the bet type of multiplier entries that come from the host', () => {
    const payload = transformPostFlopStartingParams(defaultSpot());
    payload.ipFlopBets = [{ value: 0.03, betType: BetType.MULTIPLIER }];
    expect(deTransformPostFlopStartingParams(payload).ipFlopBets).toEqual([{ value: 3, betType: BetType.MULTIPLIER }]);
  });
});

describe('the most rake per pot ⇄ the payload\'s cap on the pot', () => {
  // [rake %, most rake per pot typed, cap sent, most rake per pot shown for that cap]
  it.each([
    ['5 % capped at 3 chips: the rake applies to the first 60 chips', 5, 3, 60, 3],
    ['no cap', 5, 0, 0, 0],
    ['no rake needs no cap', 0, 3, 0, 0],
    ['a cap that does not divide evenly is rounded, and shown as what it gives', 3, 1, 33, 0.99],
    ['half a chip at 10 %', 10, 0.5, 5, 0.5],
    ['a most below one chip of pot still caps', 5, 0.01, 1, 0.05],
  ])('%s', (_, rake, maxRake, cap, shownBack) => {
    const payload = transformPostFlopStartingParams({ ...defaultSpot(), rake, rakeCap: maxRake });
    expect(payload.rakeCap).toBe(cap);
    expect(deTransformPostFlopStartingParams(payload).rakeCap).toBe(shownBack);
  });

  it('a host spot\'s cap is shown as the most rake per pot, and sent back as the same cap', () => {
    for (const [rake, cap, shown] of [[0.05, 600, 30], [0.1, 1, 0.1], [0.07, 43, 3.01], [0.03, 1000, 30]]) {
      const host = { ...transformPostFlopStartingParams(defaultSpot()), rake, rakeCap: cap };
      const spot = deTransformPostFlopStartingParams(host);
      expect(spot.rakeCap).toBe(shown);
      expect(transformPostFlopStartingParams(spot).rakeCap).toBe(cap);
    }
  });
});

describe('Copy Other Bets', () => {
  it('gives IP copies of the six OOP lists and leaves the all-in switches alone', () => {
    const spot = defaultSpot();
    spot.oopFlopBets = [{ value: 33, betType: 0 }, { value: 75, betType: 0 }];
    spot.oopRiverRaises = [];
    spot.oopTurnAllIn = false;
    const out = copyOtherBets(spot);
    expect(out.ipFlopBets).toEqual(spot.oopFlopBets);
    expect(out.ipFlopBets).not.toBe(spot.oopFlopBets);
    expect(out.ipRiverRaises).toEqual([]);
    expect(out.ipTurnAllIn).toBe(true);
    out.ipFlopBets[0].value = 1;
    expect(spot.oopFlopBets[0].value).toBe(33);
  });
});
