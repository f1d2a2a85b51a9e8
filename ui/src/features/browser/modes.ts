// Display modes and views of the hand grid and the main panel.
import type { JsHand } from '../../bridge/protocol';
import { evOf } from './selectors';

export enum GridMode {
  STRATEGY = 0,
  STRATEGY_EV = 1,
  STRATEGY_EQ = 2,
  STRATEGY_EQR = 3,
  EV = 4,
  EQ = 5,
  EQR = 6,
  RANGE = 7,
}

export const GRID_MODES: readonly { mode: GridMode; key: string }[] = [
  { mode: GridMode.STRATEGY, key: 'strategy' },
  { mode: GridMode.STRATEGY_EV, key: 'strategyEv' },
  { mode: GridMode.STRATEGY_EQ, key: 'strategyEq' },
  { mode: GridMode.STRATEGY_EQR, key: 'strategyEqr' },
  { mode: GridMode.EV, key: 'ev' },
  { mode: GridMode.EQ, key: 'eq' },
  { mode: GridMode.EQR, key: 'eqr' },
  { mode: GridMode.RANGE, key: 'range' },
];

export enum GridView {
  FULL = 'FULL',
  WEIGHTED = 'WEIGHTED',
  CANONICAL = 'CANONICAL',
}

export enum DisplayOption {
  HAND_MATRIX = 'HAND_MATRIX',
  EQUITY_CHART = 'EQUITY_CHART',
  RANGE_COMPARE = 'RANGE_COMPARE',
}

export enum ChartMode {
  EV = 'ev',
  EQ = 'eq',
  EQR = 'eqr',
}

export const isStrategyMode = (m: GridMode) => m <= GridMode.STRATEGY_EQR;
export const isHeatMode = (m: GridMode) => m === GridMode.EV || m === GridMode.EQ || m === GridMode.EQR;
/** The modes that show an EV, where the EV of one action can be shown instead of the hand's. */
export const isEvMode = (m: GridMode) => m === GridMode.EV || m === GridMode.STRATEGY_EV;

/** The scale of EQR heat colours, in percent: 100 (the hand realises its equity) is the middle. */
export const EQR_SCALE: readonly [number, number] = [50, 150];

/** Which figure a cell shows: none, chips, or a percentage. */
export type CellValueKind = 'none' | 'chips' | 'percent';

/**
 * The figure a hand's cell shows in `mode` (percent figures already × 100); in the EV
 * modes, the EV of taking `evAction` when it is given.
 */
export function cellValue(
  hand: Pick<JsHand, 'weight' | 'equities' | 'strategies'>,
  mode: GridMode,
  evAction: number | null = null,
): { kind: CellValueKind; value: number } {
  const e = hand.equities ?? { ev: 0, eq: 0, eqr: 0 };
  switch (mode) {
    case GridMode.STRATEGY_EV:
    case GridMode.EV:
      return { kind: 'chips', value: evOf(hand, evAction) };
    case GridMode.STRATEGY_EQ:
    case GridMode.EQ:
      return { kind: 'percent', value: (e.eq ?? 0) * 100 };
    case GridMode.STRATEGY_EQR:
    case GridMode.EQR:
      return { kind: 'percent', value: (e.eqr ?? 0) * 100 };
    case GridMode.RANGE:
      return { kind: 'percent', value: (hand.weight ?? 0) * 100 };
    default:
      return { kind: 'none', value: 0 };
  }
}

/** The heat scale of a heat mode; EV's runs over the node's active starting hands. */
export function heatScale(mode: GridMode, evRange: readonly [number, number]): readonly [number, number] | null {
  if (mode === GridMode.EV) return evRange;
  if (mode === GridMode.EQ) return [0, 100];
  if (mode === GridMode.EQR) return EQR_SCALE;
  return null;
}

/**
 * Each action's share of a hand's strategy (weights over their sum; a sum of 0
 * counts as 1, so an all-zero strategy draws nothing).
 */
export function strategyShares(strategies: readonly { weight: number }[] | undefined): number[] {
  const ws = (strategies ?? []).map((s) => (Number.isFinite(s?.weight) && s.weight > 0 ? s.weight : 0));
  const sum = ws.reduce((a, b) => a + b, 0) || 1;
  return ws.map((w) => w / sum);
}
