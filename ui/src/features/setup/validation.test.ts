import { describe, expect, it } from 'vitest';
import i18next from 'i18next';
import en from '../../i18n/en/translation';
import { BetType } from '../../bridge/protocol';
import { NUM_COMBOS, canonicalIndex } from '../../cards/hands';
import { parseCard } from '../../cards/cards';
import { defaultSpot, type Spot } from './spot';
import { validationAlertText, validationMessages, validityFlags } from './validation';

const t = i18next.createInstance();
await t.init({ lng: 'en', resources: { en: { translation: en } }, interpolation: { escapeValue: false } });

const card = (s: string) => parseCard(s)!;
const FLOP = [card('Ah'), card('Jh'), card('Td')];
const onlyCombo = (a: string, b: string) => {
  const w = new Array<number>(NUM_COMBOS).fill(0);
  w[canonicalIndex(card(a), card(b))!] = 1;
  return w;
};
const base = defaultSpot();
const spot = (changes: Partial<Spot>): Spot => ({ ...base, ...changes });
const messages = (s: Spot) => validationMessages(s).map((k) => t.t(k));

describe('validation messages', () => {
  it.each<[string, Partial<Spot>, string[]]>([
    ['the default spot passes (five cards: flop lists unchecked)', {}, []],
    ['a flop board with an empty OOP flop-raise list', { board: FLOP, oopFlopRaises: [] },
      ['Out-Of-Position Flop Raises - Must have at least 1 valid raise greater than 0.']],
    ['a turn board does not check the flop lists', { board: [...FLOP, card('8d')], oopFlopRaises: [] }, []],
    ['a turn board checks the turn lists', { board: [...FLOP, card('8d')], ipTurnBets: [{ value: 0, betType: BetType.PERCENT }] },
      ['In-Position Turn Bets - Must have at least 1 valid bet greater than 0.']],
    ['river lists are always checked', { ipRiverRaises: [] },
      ['In-Position River Raises - Must have at least 1 valid raise greater than 0.']],
    ['a board of two cards: the board message, the blocking rules pass', { board: [card('Ah'), card('Kd')] },
      ['Board - You must select a minimum of 3 cards for the board.']],
    ['a board card of 53', { board: [...FLOP, 53] }, ['Board - You must select a minimum of 3 cards for the board.']],
    ['a range blocked by the board names the blocking rule only', { oopRange: onlyCombo('Ah', 'Ks') },
      ['Out-Of-Position Range - The board blocks your out-of-position range, you must have at-least one free hand.']],
    ['an empty range fails both range rules (no weighted hand is free of the board)', { ipRange: new Array(NUM_COMBOS).fill(0) },
      ['In-Position Range - The board blocks your in-position range, you must have at-least one free hand.',
        'In-Position Range - You must have at least one hand in your range.']],
    ['an empty range on a short board', { board: [], ipRange: new Array(NUM_COMBOS).fill(0) },
      ['Board - You must select a minimum of 3 cards for the board.', 'In-Position Range - You must have at least one hand in your range.']],
    ['a weight above 1', { oopRange: [...base.oopRange.slice(0, -1), 1.0001] },
      ['Out-Of-Position Range - You must have at least one hand in your range.']],
    ['rake 101 is refused', { rake: 101 }, ['Rake - Must be between 0 and 100. 0 turns rake off.']],
    ['rake 100 and rake 0 pass', { rake: 100, rakeCap: 0, allInThreshold: 0, mergingThreshold: 0, maxNumberOfActions: 0 }, []],
    ['target exploitability 0 is refused', { targetExploitability: 0 }, ['Exploitability - Must be greater than 0.']],
    ['every scalar wrong, in order', {
      startingPot: 0, effectiveStack: 0, rake: -1, rakeCap: -1.5, allInThreshold: -1, mergingThreshold: -1,
      maxNumberOfActions: 0.5, targetExploitability: -0.1,
    }, [
      'Starting Pot - Must be greater than 0.',
      'Smallest Stack - Must be greater than 0.',
      'Rake - Must be between 0 and 100. 0 turns rake off.',
      'Max Rake Per Pot - Must be greater than or equal to 0. 0 turns the rake cap off.',
      'All-In Threshold - Must be greater than or equal to 0. 0 turns the all-in threshold off.',
      'Merging Threshold - Must be greater than or equal to 0. 0 turns the merging threshold off.',
      'Max Number Of Actions Per Round - Must be greater or equal to 0.',
      'Exploitability - Must be greater than 0.',
    ]],
    ['a flop spot with every player list empty lists them OOP first, street by street', {
      board: FLOP, oopFlopBets: [], oopTurnRaises: [], oopRiverBets: [], ipFlopRaises: [],
    }, [
      'Out-Of-Position Flop Bets - Must have at least 1 valid bet greater than 0.',
      'Out-Of-Position Turn Raises - Must have at least 1 valid raise greater than 0.',
      'Out-Of-Position River Bets - Must have at least 1 valid bet greater than 0.',
      'In-Position Flop Raises - Must have at least 1 valid raise greater than 0.',
    ]],
    // A 0 % size would put a one-chip bet into the tree.
    ['a list [0, 50] is refused', { board: FLOP, oopFlopBets: [{ value: 0, betType: 0 }, { value: 50, betType: 0 }] },
      ['Out-Of-Position Flop Bets - Must have at least 1 valid bet greater than 0.']],
    ['a size not filled in is refused', { ipRiverBets: [{ value: 33, betType: 0 }, { value: Number.NaN, betType: 0 }] },
      ['In-Position River Bets - Must have at least 1 valid bet greater than 0.']],
    ['fields holding text that is not a number are refused', { startingPot: Number.NaN, targetExploitability: Number.NaN },
      ['Starting Pot - Must be greater than 0.', 'Exploitability - Must be greater than 0.']],
    ['the most rake per pot may be a fraction of a chip', { rake: 5, rakeCap: 0.5 }, []],
  ])('%s', (_, changes, expected) => {
    expect(messages(spot(changes))).toEqual(expected);
  });

  it('puts the header, an empty line and one bullet per message in the alert', () => {
    expect(validationAlertText(['A.', 'B.'], 'Please fix the following issues:')).toBe(
      'Please fix the following issues:\n\n• A.\n• B.',
    );
  });
});

describe('validity flags', () => {
  it('mark a flop row without a positive size even when the board has five cards', () => {
    const flags = validityFlags(spot({ oopFlopRaises: [] }));
    expect(flags.oopFlopRaises).toBe(false);
    expect(validationMessages(spot({ oopFlopRaises: [] }))).toEqual([]);
  });
  it('combine the two range rules into one flag per player', () => {
    expect(validityFlags(spot({ oopRange: onlyCombo('Ah', 'Ks') })).oopRange).toBe(false);
    expect(validityFlags(spot({ ipRange: new Array(NUM_COMBOS).fill(0) })).ipRange).toBe(false);
    expect(validityFlags(spot({})).oopRange).toBe(true);
  });
  it('flag each failing scalar and only those', () => {
    const flags = validityFlags(spot({ startingPot: 0, rake: 101 }));
    expect(Object.entries(flags).filter(([, ok]) => !ok).map(([k]) => k).sort()).toEqual(['rake', 'startingPot']);
  });
});
