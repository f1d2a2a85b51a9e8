// Derived views of the line of play. Node records stay as the host sent them;
// everything the panels compute from them is memoised here.
import { createSelector } from '@reduxjs/toolkit';
import { NodeKind, type GameNode, type PlayerActionNode } from '../../bridge/protocol';
import type { RootState } from '../../app/store';

export const selectNodes = (s: RootState) => s.solver.gameNodes;
export const selectHistory = (s: RootState) => s.solver.gameNodeActionIdxHistory;
export const selectActiveIdx = (s: RootState) => s.solver.activeGameNodeIdx;
export const selectLockedHand = (s: RootState) => s.solver.lockedIsomorphicHand;
/** The hand the combination panel follows: the locked one, else the last hovered. */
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

export interface PlayerNodes {
  oop: PlayerActionNode | null;
  ip: PlayerActionNode | null;
  /** The player of the more recent of the two nodes: the one whose display answers the pointer. */
  acting: 0 | 1;
}

/** Each player's latest decision node at or before the active node. */
export const selectPlayerNodes = createSelector([selectNodes, selectActiveIdx], (nodes, active): PlayerNodes => {
  const o = latestDecisionIdx(nodes, active, 0);
  const i = latestDecisionIdx(nodes, active, 1);
  return {
    oop: o < 0 ? null : (nodes[o] as PlayerActionNode),
    ip: i < 0 ? null : (nodes[i] as PlayerActionNode),
    acting: i > o ? 1 : 0,
  };
});

const evRanges = new WeakMap<PlayerActionNode, readonly [number, number]>();

/** Lowest and highest EV among a node's active starting hands ([0, 0] when none). */
export function evRangeOf(node: PlayerActionNode): readonly [number, number] {
  let r = evRanges.get(node);
  if (r) return r;
  let lo = Infinity;
  let hi = -Infinity;
  for (const h of node.isomorphicRange ?? []) {
    if (!h?.active) continue;
    const ev = h.equities?.ev ?? 0;
    if (ev < lo) lo = ev;
    if (ev > hi) hi = ev;
  }
  r = lo <= hi ? [lo, hi] : [0, 0];
  evRanges.set(node, r);
  return r;
}

const maxComboEvs = new WeakMap<PlayerActionNode, number>();

/** The highest EV among a node's active combinations (0 when none), the scale of EV bars. */
export function maxComboEvOf(node: PlayerActionNode): number {
  let m = maxComboEvs.get(node);
  if (m !== undefined) return m;
  m = -Infinity;
  for (const c of node.canonicalRange ?? []) if (c?.active && (c.equities?.ev ?? 0) > m) m = c.equities.ev;
  if (!Number.isFinite(m)) m = 0;
  maxComboEvs.set(node, m);
  return m;
}

/** EV as a share of the node's highest combination EV, for bars (0…1). */
export function evShare(ev: number, maxEv: number): number {
  if (!(maxEv > 0) || !Number.isFinite(ev)) return 0;
  return Math.min(Math.max(ev / maxEv, 0), 1);
}
