// Derived views of the line of play. Node records stay as the host sent them;
// everything the panels compute from them is memoised here.
import { createSelector } from '@reduxjs/toolkit';
import { NodeKind, type GameNode, type JsEquities, type JsHand, type PlayerActionNode } from '../../bridge/protocol';
import type { RootState } from '../../app/store';

export const selectNodes = (s: RootState) => s.solver.gameNodes;
export const selectHistory = (s: RootState) => s.solver.gameNodeActionIdxHistory;
export const selectActiveIdx = (s: RootState) => s.solver.activeGameNodeIdx;
export const selectLockedHand = (s: RootState) => s.solver.lockedIsomorphicHand;
/** The hand the combination panel follows: the locked one, else the last hovered; null for none yet. */
export const selectShownHand = (s: RootState) => s.solver.lockedIsomorphicHand ?? s.solver.lastHoveredIsomorphicHand;

export const isDecision = (n: GameNode | undefined): n is PlayerActionNode => n?.kind === NodeKind.PLAYER;

/** Index of the latest decision node at or before `upTo` (of `player` when given), or -1. */
export function latestDecisionIdx(nodes: readonly GameNode[], upTo: number, player?: 0 | 1): number {
  for (let i = Math.min(upTo, nodes.length - 1); i >= 0; i--) {
    const n = nodes[i];
    if (isDecision(n) && (player === undefined || n.player === player)) return i;
  }
  return -1;
}

/** The decision node the panels describe: the latest one at or before the active node. */
export const selectFocusNode = createSelector([selectNodes, selectActiveIdx], (nodes, active) => {
  const i = latestDecisionIdx(nodes, active);
  return i < 0 ? null : (nodes[i] as PlayerActionNode);
});

/**
 * One player's range at the node in focus: the acting player's from the node itself (with
 * its actions and strategies), the other player's from the node's opponent block.
 */
export interface RangeView {
  player: 0 | 1;
  playerString: string;
  isomorphicRange: JsHand[];
  canonicalRange: JsHand[];
  equities: JsEquities;
  combos: number;
  /** The node, for the acting player only: the other player has no strategy here. */
  node: PlayerActionNode | null;
}

export interface NodeRanges {
  /** By seat: OOP first. Null when the host's answer does not carry that player's range. */
  oop: RangeView | null;
  ip: RangeView | null;
  /** The player who acts at the node in focus: the one whose display answers the pointer. */
  acting: 0 | 1;
}

/** Both players' ranges as they stand at the decision node in focus. */
export const selectNodeRanges = createSelector([selectFocusNode], (node): NodeRanges => {
  if (!node) return { oop: null, ip: null, acting: 0 };
  const acting: RangeView = {
    player: node.player === 1 ? 1 : 0,
    playerString: node.playerString,
    isomorphicRange: node.isomorphicRange ?? [],
    canonicalRange: node.canonicalRange ?? [],
    equities: node.equities,
    combos: node.combos,
    node,
  };
  const o = node.opponent;
  const other: RangeView | null = o
    ? {
      player: acting.player === 1 ? 0 : 1,
      playerString: o.playerString,
      isomorphicRange: o.isomorphicRange ?? [],
      canonicalRange: o.canonicalRange ?? [],
      equities: o.equities,
      combos: o.combos,
      node: null,
    }
    : null;
  return acting.player === 0 ? { oop: acting, ip: other, acting: 0 } : { oop: other, ip: acting, acting: 1 };
});

/**
 * The EV a figure shows for hand record `h`: the hand's own EV, or with `action` the EV of
 * taking that action (absent or not a number: 0).
 */
export function evOf(h: Pick<JsHand, 'equities' | 'strategies'> | undefined, action: number | null): number {
  const ev = action === null ? h?.equities?.ev : h?.strategies?.[action]?.equities?.ev;
  return typeof ev === 'number' && Number.isFinite(ev) ? ev : 0;
}

const evRanges = new WeakMap<object, Map<number | null, readonly [number, number]>>();

/**
 * Lowest and highest EV (the hand's, or `action`'s) among a range's active starting
 * hands ([0, 0] when none).
 */
export function evRangeOf(range: { isomorphicRange: readonly JsHand[] }, action: number | null = null): readonly [number, number] {
  let byAction = evRanges.get(range);
  if (!byAction) evRanges.set(range, (byAction = new Map()));
  let r = byAction.get(action);
  if (r) return r;
  let lo = Infinity;
  let hi = -Infinity;
  for (const h of range.isomorphicRange ?? []) {
    if (!h?.active) continue;
    const ev = evOf(h, action);
    if (ev < lo) lo = ev;
    if (ev > hi) hi = ev;
  }
  r = lo <= hi ? [lo, hi] : [0, 0];
  byAction.set(action, r);
  return r;
}

const maxComboEvs = new WeakMap<object, Map<number | null, number>>();

/** The highest EV (the hand's, or `action`'s) among a range's active combinations (0 when none), the scale of EV bars. */
export function maxComboEvOf(range: { canonicalRange: readonly JsHand[] }, action: number | null = null): number {
  let byAction = maxComboEvs.get(range);
  if (!byAction) maxComboEvs.set(range, (byAction = new Map()));
  let m = byAction.get(action);
  if (m !== undefined) return m;
  m = -Infinity;
  for (const c of range.canonicalRange ?? []) if (c?.active && evOf(c, action) > m) m = evOf(c, action);
  if (!Number.isFinite(m)) m = 0;
  byAction.set(action, m);
  return m;
}

/** EV as a share of the node's highest combination EV, for bars (0…1). */
export function evShare(ev: number, maxEv: number): number {
  if (!(maxEv > 0) || !Number.isFinite(ev)) return 0;
  return Math.min(Math.max(ev / maxEv, 0), 1);
}
