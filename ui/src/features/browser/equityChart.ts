// The points of the equity-distribution chart.
import type { PlayerActionNode } from '../../bridge/protocol';
import type { ChartMode } from './modes';

export interface ChartPoint {
  /** 0 (weakest) … 100 (strongest). */
  x: number;
  y: number;
  hand: number;
}

export const LINE_COLOURS = [
  '#ffffff', '#4c9eff', '#ff4444', '#44ff88', '#ffaa00', '#cc44ff', '#ff44cc', '#44ffee', '#ffff44', '#ff8844',
];

/**
 * A node's active starting hands sorted by the mode's value, placed evenly from 0
 * to 100. A single hand sits in the middle (x = 50).
 */
export function chartPoints(node: PlayerActionNode, mode: ChartMode): ChartPoint[] {
  const hands = (node.isomorphicRange ?? [])
    .map((h, i) => ({ h, i }))
    .filter(({ h }) => h?.active)
    .map(({ h, i }) => ({ hand: i, y: Number(h.equities?.[mode] ?? 0) || 0 }))
    .sort((a, b) => a.y - b.y);
  const n = hands.length;
  return hands.map((p, rank) => ({ ...p, x: n === 1 ? 50 : (rank / (n - 1)) * 100 }));
}

/** Whole-number y range: ⌊min⌋ … ⌈max⌉ + 1 of every plotted value ([0, 1] when none). */
export function yRange(lines: readonly ChartPoint[][]): [number, number] {
  let lo = Infinity;
  let hi = -Infinity;
  for (const l of lines) for (const p of l) {
    if (p.y < lo) lo = p.y;
    if (p.y > hi) hi = p.y;
  }
  if (!(lo <= hi)) return [0, 1];
  return [Math.floor(lo), Math.ceil(hi) + 1];
}

/** The point whose x is nearest `x`, or undefined for an empty line. */
export function nearestPoint(line: readonly ChartPoint[], x: number): ChartPoint | undefined {
  let best: ChartPoint | undefined;
  for (const p of line) if (!best || Math.abs(p.x - x) < Math.abs(best.x - x)) best = p;
  return best;
}
