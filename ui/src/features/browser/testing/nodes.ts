// Small node records for tests, shaped as the host sends them.
import {
  MADE_HAND_KEYS, NodeKind, type JsAction, type JsHand, type JsMadeHands, type PlayerActionNode,
} from '../../../bridge/protocol';
import { NUM_COMBOS, NUM_ISO_HANDS } from '../../../cards/hands';

export interface ComboSpec {
  weight: number;
  /** Per-action frequencies. */
  freqs: number[];
  ev?: number;
  eq?: number;
  eqr?: number;
}

const zero = () => ({ ev: 0, eq: 0, eqr: 0 });

/**
 * A decision node whose listed combinations are in the range (all others outside
 * it, with no strategies). Class records average their active combinations.
 */
export function decisionNode(
  player: 0 | 1,
  actions: Array<Pick<JsAction, 'action' | 'bet'>>,
  combos: Record<number, ComboSpec>,
): PlayerActionNode {
  const canonicalRange: JsHand[] = Array.from({ length: NUM_COMBOS }, (_, i) => {
    const c = combos[i];
    if (!c) return { isomorphicHand: null, canonicalHandIndex: i, weight: 0, strategies: [], equities: zero(), active: false };
    return {
      isomorphicHand: null,
      canonicalHandIndex: i,
      weight: c.weight,
      strategies: c.freqs.map((weight) => ({ weight, equities: zero() })),
      equities: { ev: c.ev ?? 0, eq: c.eq ?? 0, eqr: c.eqr ?? 0 },
      active: c.freqs.some((f) => f > 0),
    };
  });
  const isomorphicRange: JsHand[] = Array.from({ length: NUM_ISO_HANDS }, (_, h) => ({
    isomorphicHand: h, canonicalHandIndex: null, weight: 0, strategies: [], equities: zero(), active: false,
  }));
  const madeHands = Object.fromEntries(
    MADE_HAND_KEYS.map((k) => [k, { weight: 0, combos: 0, strategies: [], equities: zero() }]),
  ) as unknown as JsMadeHands;
  return {
    kind: NodeKind.PLAYER,
    player,
    playerString: player === 1 ? 'IP' : 'OOP',
    isomorphicRange,
    canonicalRange,
    actions: actions.map((a) => ({ ...a, combos: 0 })),
    strategies: actions.map(() => ({ weight: 1 / actions.length, equities: zero() })),
    equities: zero(),
    madeHands,
    combos: 0,
    stack: 0,
  };
}

/** Sets class records directly: hand index → record fields. */
export function withClasses(node: PlayerActionNode, classes: Record<number, Partial<JsHand>>): PlayerActionNode {
  return {
    ...node,
    isomorphicRange: node.isomorphicRange.map((h, i) => (classes[i] ? { ...h, ...classes[i] } : h)),
  };
}
