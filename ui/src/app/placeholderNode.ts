import {
  MADE_HAND_KEYS, NodeKind, PostFlopAction, type JsEquities, type JsHand, type JsMadeHands, type PlayerActionNode,
} from '../bridge/protocol';
import { NUM_COMBOS, NUM_ISO_HANDS } from '../cards/hands';

const zero = (): JsEquities => ({ ev: 0, eq: 0, eqr: 0 });
const quarter = () => [0, 1, 2, 3].map(() => ({ weight: 0.25, equities: zero() }));

/**
 * The decision node shown before any tree exists: OOP to act with stack 500,
 * Check, Bet, Raise and All-In at 25 % each, every hand active with weight 1.
 */
export function placeholderNode(): PlayerActionNode {
  const hand = (iso: number | null, canon: number | null): JsHand => ({
    isomorphicHand: iso, canonicalHandIndex: canon, weight: 1, strategies: quarter(), equities: zero(), active: true,
  });
  const madeHands = Object.fromEntries(
    MADE_HAND_KEYS.map((k) => [k, { weight: 0, combos: 0, strategies: [], equities: zero() }]),
  ) as unknown as JsMadeHands;
  return {
    kind: NodeKind.PLAYER,
    player: 0,
    playerString: 'OOP',
    isomorphicRange: Array.from({ length: NUM_ISO_HANDS }, (_, i) => hand(i, null)),
    canonicalRange: Array.from({ length: NUM_COMBOS }, (_, i) => hand(null, i)),
    actions: [PostFlopAction.CHECK, PostFlopAction.BET, PostFlopAction.RAISE, PostFlopAction.ALL_IN].map((action) => ({
      action, bet: 0, combos: 0,
    })),
    strategies: quarter(),
    equities: zero(),
    madeHands,
    combos: 0,
    stack: 500,
  };
}
