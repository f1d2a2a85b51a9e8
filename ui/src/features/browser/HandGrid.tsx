import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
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
  /** Selecting hands for a node lock: how much of the class is selected; null when not selecting. */
  selected: 'none' | 'some' | 'all' | null;
  /** Accessible word for a class that plays a node lock. */
  lockedWord: string;
  onHover(iso: number): void;
  onClick(iso: number): void;
  onSelectStart(iso: number): void;
  onSelectOver(iso: number, e: PointerEvent): void;
}

/** A padlock, for classes that play a node lock. */
export function LockGlyph({ className }: { className: string }) {
  return (
    <svg className={className} viewBox="0 0 12 12" width="10" height="10" aria-hidden="true">
      <path d="M3.5 5V3.6a2.5 2.5 0 0 1 5 0V5" fill="none" stroke="currentColor" strokeWidth="1.4" />
      <rect x="2" y="5" width="8" height="6" rx="1.2" fill="currentColor" />
    </svg>
  );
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
  const selecting = p.selected !== null;
  const nodeLocked = active && !!hand?.locked;
  return (
    <div
      role="gridcell"
      aria-label={nodeLocked ? `${name}, ${p.lockedWord}` : name}
      aria-selected={selecting ? p.selected !== 'none' : p.locked}
      aria-disabled={!active}
      data-hand={name}
      data-iso={p.iso}
      tabIndex={p.interactive ? (p.tabStop ? 0 : -1) : undefined}
      className={`hand-cell${active ? ' active' : ' inactive'}${answers ? ' pointer' : ''}${
        selecting && p.selected !== 'none' ? ` lock-selected lock-selected-${p.selected}` : ''}`}
      style={fill ? { background: fill } : undefined}
      onMouseEnter={answers ? () => p.onHover(p.iso) : undefined}
      onFocus={answers ? () => p.onHover(p.iso) : undefined}
      onClick={answers && !selecting ? () => p.onClick(p.iso) : undefined}
      onPointerDown={answers && selecting ? () => p.onSelectStart(p.iso) : undefined}
      onPointerEnter={answers && selecting ? (e) => p.onSelectOver(p.iso, e) : undefined}
    >
      {body}
      <span className="cell-name">{name}</span>
      {figure && <span className="cell-figure">{figure}</span>}
      {nodeLocked && <LockGlyph className="cell-lock" />}
      {p.dimmed && <div className="cell-dim" />}
    </div>
  );
});

/** Selecting the hands of a node lock on the grid: a click toggles a class, a drag paints over cells. */
export interface GridSelection {
  /** How much of class `iso` is selected. */
  selected(iso: number): 'none' | 'some' | 'all';
  /** Selects (add) or deselects every combination of class `iso` in play. */
  toggle(iso: number, add: boolean): void;
}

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
  /** When given, a click or a drag selects hands for a node lock instead of pinning one. */
  selection?: GridSelection;
}

/** Row and column of a class in the grid. */
const CELL_OF = new Map<number, [number, number]>(ROWS.flatMap((row, r) => row.map((iso, c) => [iso, [r, c]] as const)));

/**
 * The 13 × 13 starting-hand grid of a range: pairs on the diagonal, suited above. Left to
 * right (aces first) in every language. The arrow keys move the focus between cells, Home
 * and End to the row's ends; a focused cell is the hovered hand, and Enter or Space locks it.
 */
export function HandGrid({ range, mode, view, evAction = null, interactive, label, selection }: Props) {
  const { t } = useTranslation();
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
  // A drag adds when it starts on a class not wholly selected, and removes otherwise.
  const dragAdds = useRef<boolean | null>(null);
  const selectionRef = useRef(selection);
  selectionRef.current = selection;
  const onSelectStart = useCallback((iso: number) => {
    const s = selectionRef.current;
    if (!s) return;
    dragAdds.current = s.selected(iso) !== 'all';
    s.toggle(iso, dragAdds.current);
  }, []);
  const onSelectOver = useCallback((iso: number, e: PointerEvent) => {
    if (dragAdds.current === null || (e.buttons & 1) === 0) return;
    selectionRef.current?.toggle(iso, dragAdds.current);
  }, []);
  useEffect(() => {
    const end = () => {
      dragAdds.current = null;
    };
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    return () => {
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
    };
  }, []);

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
      if (selection) selection.toggle(iso, selection.selected(iso) !== 'all');
      else onClick(iso);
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
                locked={!selection && locked === iso}
                dimmed={!selection && locked !== null && locked !== iso && !!hand?.active}
                interactive={interactive}
                tabStop={(selection ? focused : locked ?? focused) === iso}
                selected={selection ? selection.selected(iso) : null}
                lockedWord={t('locks.lockedHand')}
                onHover={onHover}
                onClick={onClick}
                onSelectStart={onSelectStart}
                onSelectOver={onSelectOver}
              />
            );
          })}
        </div>
      ))}
    </div>
  );
}
