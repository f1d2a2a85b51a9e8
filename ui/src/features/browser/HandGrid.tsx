import { memo, useCallback, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { solverActions } from '../../app/solverSlice';
import type { JsAction, JsHand } from '../../bridge/protocol';
import { combosOfIsoHand, ISO_HANDS, isoHandAtCell } from '../../cards/hands';
import { actionColors } from './actions';
import { cellFigure } from './format';
import { heatRgb, rgbCss } from './heat';
import { cellValue, GridMode, GridView, heatScale, isHeatMode, isStrategyMode, strategyShares } from './modes';
import { evRangeOf, selectLockedHand } from './selectors';

const ROWS = Array.from({ length: 13 }, (_, r) => Array.from({ length: 13 }, (_, c) => isoHandAtCell(r, c)));

function Bars({ shares, colors, className, style }: {
  shares: number[]; colors: string[]; className: string; style?: React.CSSProperties;
}) {
  return (
    <div className={className} style={style}>
      {shares.map((s, i) => (
        <div key={i} style={{ flexBasis: `${s * 100}%`, background: colors[i] }} />
      ))}
    </div>
  );
}

interface CellProps {
  iso: number;
  hand: JsHand | undefined;
  combos: readonly (JsHand | undefined)[] | null;
  colors: string[];
  /** The range has strategies (the acting player's); the other player's range draws its weights instead. */
  withStrategy: boolean;
  mode: GridMode;
  view: GridView;
  evAction: number | null;
  scale: readonly [number, number] | null;
  locked: boolean;
  dimmed: boolean;
  interactive: boolean;
  /** The one cell of the grid in the Tab order. */
  tabStop: boolean;
  onHover(iso: number): void;
  onClick(iso: number): void;
}

/** One starting hand. Memoised: hovering repaints nothing, a lock repaints the dimming. */
const HandCell = memo(function HandCell(p: CellProps) {
  const { hand, mode, view } = p;
  const active = !!hand?.active;
  const name = ISO_HANDS[p.iso].name;
  let fill: string | undefined;
  let body: React.ReactNode = null;
  if (active && hand) {
    if (isHeatMode(mode) && p.scale) {
      fill = rgbCss(heatRgb(cellValue(hand, mode, p.evAction).value, p.scale[0], p.scale[1]));
    } else if (mode === GridMode.RANGE || (isStrategyMode(mode) && !p.withStrategy)) {
      body = <div className="cell-range-bar" style={{ height: `${Math.min(Math.max(hand.weight, 0), 1) * 100}%` }} />;
    } else if (isStrategyMode(mode)) {
      if (view === GridView.CANONICAL) {
        body = (
          <div className="cell-columns">
            {(p.combos ?? []).filter((c) => c?.active).map((c, k) => (
              <Bars key={k} className="cell-column" shares={strategyShares(c!.strategies)} colors={p.colors} />
            ))}
          </div>
        );
      } else {
        const weighted = view === GridView.WEIGHTED;
        const w = Math.min(Math.max(hand.weight, 0), 1);
        body = (
          <Bars
            className={`cell-bars${weighted && w < 0.98 ? ' cell-bars-square' : ''}`}
            shares={strategyShares(hand.strategies)}
            colors={p.colors}
            style={weighted ? { height: `${w * 100}%` } : undefined}
          />
        );
      }
    }
  }
  const v = active && hand ? cellValue(hand, mode, p.evAction) : null;
  const figure = v && v.kind !== 'none' ? cellFigure(v.value, v.kind === 'percent' ? 'percent' : 'chips') + (v.kind === 'percent' ? '%' : '') : '';
  const answers = p.interactive && active;
  return (
    <div
      role="gridcell"
      aria-label={name}
      aria-selected={p.locked}
      aria-disabled={!active}
      data-hand={name}
      data-iso={p.iso}
      tabIndex={p.interactive ? (p.tabStop ? 0 : -1) : undefined}
      className={`hand-cell${active ? ' active' : ' inactive'}${answers ? ' pointer' : ''}`}
      style={fill ? { background: fill } : undefined}
      onMouseEnter={answers ? () => p.onHover(p.iso) : undefined}
      onFocus={answers ? () => p.onHover(p.iso) : undefined}
      onClick={answers ? () => p.onClick(p.iso) : undefined}
    >
      {body}
      <span className="cell-name">{name}</span>
      {figure && <span className="cell-figure">{figure}</span>}
      {p.dimmed && <div className="cell-dim" />}
    </div>
  );
});

/** A range to draw: a decision node (with its actions and strategies) or the other player's range. */
export interface GridRange {
  isomorphicRange: JsHand[];
  canonicalRange: JsHand[];
  actions?: JsAction[];
}

interface Props {
  range: GridRange | null;
  mode: GridMode;
  view: GridView;
  /** In the EV modes, the action whose EV is shown; null for the hand's. */
  evAction?: number | null;
  /** Whether the cells answer the pointer and the keyboard (hover and lock). */
  interactive: boolean;
  label: string;
}

/** Row and column of a class in the grid. */
const CELL_OF = new Map<number, [number, number]>(ROWS.flatMap((row, r) => row.map((iso, c) => [iso, [r, c]] as const)));

/**
 * The 13 × 13 starting-hand grid of a range: pairs on the diagonal, suited above. Left to
 * right (aces first) in every language. The arrow keys move the focus between cells, Home
 * and End to the row's ends; a focused cell is the hovered hand, and Enter or Space locks it.
 */
export function HandGrid({ range, mode, view, evAction = null, interactive, label }: Props) {
  const dispatch = useAppDispatch();
  const locked = useAppSelector(selectLockedHand);
  const grid = useRef<HTMLDivElement>(null);
  const [focused, setFocused] = useState<number>(0);
  const withStrategy = !!range?.actions;
  const colors = useMemo(() => actionColors(range?.actions ?? []), [range]);
  const scale = useMemo(() => (range ? heatScale(mode, evRangeOf(range, evAction)) : null), [range, mode, evAction]);
  const combos = useMemo(() => {
    if (!range || view !== GridView.CANONICAL) return null;
    return ISO_HANDS.map((_, h) => combosOfIsoHand(h).map((c) => range.canonicalRange?.[c]));
  }, [range, view]);
  const onHover = useCallback((iso: number) => dispatch(solverActions.isomorphicHandHovered(iso)), [dispatch]);
  const onClick = useCallback((iso: number) => dispatch(solverActions.isomorphicHandClicked(iso)), [dispatch]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const cell = (e.target as HTMLElement).closest<HTMLElement>('[data-iso]');
    if (!cell) return;
    const iso = Number(cell.dataset.iso);
    const [r, c] = CELL_OF.get(iso)!;
    const moves: Record<string, [number, number]> = {
      ArrowUp: [r - 1, c], ArrowDown: [r + 1, c], ArrowLeft: [r, c - 1], ArrowRight: [r, c + 1], Home: [r, 0], End: [r, 12],
    };
    const to = moves[e.key];
    if (to) {
      e.preventDefault();
      const [nr, nc] = [Math.min(Math.max(to[0], 0), 12), Math.min(Math.max(to[1], 0), 12)];
      const next = ROWS[nr][nc];
      setFocused(next);
      grid.current?.querySelector<HTMLElement>(`[data-iso="${next}"]`)?.focus();
    } else if ((e.key === 'Enter' || e.key === ' ') && range?.isomorphicRange?.[iso]?.active) {
      e.preventDefault();
      onClick(iso);
    }
  };

  return (
    <div
      className="hand-grid"
      role="grid"
      aria-label={label}
      dir="ltr"
      ref={grid}
      onKeyDown={interactive ? onKeyDown : undefined}
      onFocus={interactive ? (e) => {
        const iso = (e.target as HTMLElement).dataset?.iso;
        if (iso !== undefined) setFocused(Number(iso));
      } : undefined}
    >
      {ROWS.map((row, r) => (
        <div className="hand-grid-row" role="row" key={r}>
          {row.map((iso) => {
            const hand = range?.isomorphicRange?.[iso];
            return (
              <HandCell
                key={iso}
                iso={iso}
                hand={hand}
                combos={combos ? combos[iso] : null}
                colors={colors}
                withStrategy={withStrategy}
                mode={mode}
                view={view}
                evAction={evAction}
                scale={scale}
                locked={locked === iso}
                dimmed={locked !== null && locked !== iso && !!hand?.active}
                interactive={interactive}
                tabStop={(locked ?? focused) === iso}
                onHover={onHover}
                onClick={onClick}
              />
            );
          })}
        </div>
      ))}
    </div>
  );
}
