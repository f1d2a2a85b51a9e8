// The points and axes of the equity-distribution chart.
import type { JsHand } from '../../bridge/protocol';
import { ChartMode } from './modes';

export interface ChartPoint {
  /** 0 (weakest) … 100 (strongest). */
  x: number;
  /** EV in chips; EQ and EQR in percent. */
  y: number;
  hand: number;
}

export const LINE_COLOURS = [
  '#ffffff', '#4c9eff', '#ff4444', '#44ff88', '#ffaa00', '#cc44ff', '#ff44cc', '#44ffee', '#ffff44', '#ff8844',
];

/** Whether the mode's values are shown as percentages (equity and its realisation are fractions on the wire). */
export const isPercentChart = (mode: ChartMode) => mode !== ChartMode.EV;

/**
 * A range's active starting hands sorted by the mode's value (EQ and EQR as percentages),
 * placed evenly from 0 to 100. A single hand sits in the middle (x = 50).
 */
export function chartPoints(range: { isomorphicRange: readonly JsHand[] }, mode: ChartMode): ChartPoint[] {
  const scale = isPercentChart(mode) ? 100 : 1;
  const hands = (range.isomorphicRange ?? [])
    .map((h, i) => ({ h, i }))
    .filter(({ h }) => h?.active)
    .map(({ h, i }) => ({ hand: i, y: (Number(h.equities?.[mode] ?? 0) || 0) * scale }))
    .sort((a, b) => a.y - b.y);
  const n = hands.length;
  return hands.map((p, rank) => ({ ...p, x: n === 1 ? 50 : (rank / (n - 1)) * 100 }));
}

/**
 * The y axis: equity always 0–100 %; realisation from 0 to at least 100 %, in tens; EV over
 * whole numbers, ⌊min⌋ … ⌈max⌉ + 1 of every plotted value ([0, 1] when nothing is plotted).
 */
export function yRange(lines: readonly ChartPoint[][], mode: ChartMode = ChartMode.EV): [number, number] {
  let lo = Infinity;
  let hi = -Infinity;
  for (const l of lines) for (const p of l) {
    if (p.y < lo) lo = p.y;
    if (p.y > hi) hi = p.y;
  }
  if (mode === ChartMode.EQ) return [0, 100];
  if (mode === ChartMode.EQR) return [Math.min(0, Math.floor((lo <= hi ? lo : 0) / 10) * 10), Math.max(100, Math.ceil((lo <= hi ? hi : 0) / 10) * 10)];
  if (!(lo <= hi)) return [0, 1];
  return [Math.floor(lo), Math.ceil(hi) + 1];
}

/** The point whose x is nearest `x`, or undefined for an empty line. */
export function nearestPoint(line: readonly ChartPoint[], x: number): ChartPoint | undefined {
  let best: ChartPoint | undefined;
  for (const p of line) if (!best || Math.abs(p.x - x) < Math.abs(best.x - x)) best = p;
  return best;
}

/** About `count` tick values from `lo` to `hi` on round steps (1, 2, 5 × a power of ten). */
export function ticks(lo: number, hi: number, count = 6): number[] {
  if (!(hi > lo)) return [lo];
  const raw = (hi - lo) / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw) ?? raw;
  const out: number[] = [];
  for (let y = Math.ceil(lo / step) * step; y <= hi + step * 1e-9; y += step) out.push(Number(y.toFixed(10)));
  return out;
}
