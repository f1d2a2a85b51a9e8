import { memo, useCallback, useMemo } from 'react';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { solverActions } from '../../app/solverSlice';
import type { JsHand, PlayerActionNode } from '../../bridge/protocol';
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
  mode: GridMode;
  view: GridView;
  scale: readonly [number, number] | null;
  locked: boolean;
  dimmed: boolean;
  interactive: boolean;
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
      fill = rgbCss(heatRgb(cellValue(hand, mode).value, p.scale[0], p.scale[1]));
    } else if (mode === GridMode.RANGE) {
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
  const v = active && hand ? cellValue(hand, mode) : null;
  const figure = v && v.kind !== 'none' ? cellFigure(v.value) + (v.kind === 'percent' ? '%' : '') : '';
  return (
    <div
      role="gridcell"
      aria-label={name}
      aria-selected={p.locked}
      aria-disabled={!active}
      data-hand={name}
      className={`hand-cell${active ? ' active' : ' inactive'}${p.interactive && active ? ' pointer' : ''}`}
      style={fill ? { background: fill } : undefined}
      onMouseEnter={p.interactive && active ? () => p.onHover(p.iso) : undefined}
      onClick={p.interactive && active ? () => p.onClick(p.iso) : undefined}
    >
      {body}
      <span className="cell-name">{name}</span>
      {figure && <span className="cell-figure">{figure}</span>}
      {p.dimmed && <div className="cell-dim" />}
    </div>
  );
});

interface Props {
  node: PlayerActionNode | null;
  mode: GridMode;
  view: GridView;
  /** Whether the cells answer the pointer (hover and lock). */
  interactive: boolean;
  label: string;
}

/** The 13 × 13 starting-hand grid of a decision node: pairs on the diagonal, suited above. */
export function HandGrid({ node, mode, view, interactive, label }: Props) {
  const dispatch = useAppDispatch();
  const locked = useAppSelector(selectLockedHand);
  const colors = useMemo(() => actionColors(node?.actions ?? []), [node]);
  const scale = useMemo(() => (node ? heatScale(mode, evRangeOf(node)) : null), [node, mode]);
  const combos = useMemo(() => {
    if (!node || view !== GridView.CANONICAL) return null;
    return ISO_HANDS.map((_, h) => combosOfIsoHand(h).map((c) => node.canonicalRange?.[c]));
  }, [node, view]);
  const onHover = useCallback((iso: number) => dispatch(solverActions.isomorphicHandHovered(iso)), [dispatch]);
  const onClick = useCallback((iso: number) => dispatch(solverActions.isomorphicHandClicked(iso)), [dispatch]);

  return (
    <div className="hand-grid" role="grid" aria-label={label}>
      {ROWS.map((row, r) => (
        <div className="hand-grid-row" role="row" key={r}>
          {row.map((iso) => {
            const hand = node?.isomorphicRange?.[iso];
            return (
              <HandCell
                key={iso}
                iso={iso}
                hand={hand}
                combos={combos ? combos[iso] : null}
                colors={colors}
                mode={mode}
                view={view}
                scale={scale}
                locked={locked === iso}
                dimmed={locked !== null && locked !== iso && !!hand?.active}
                interactive={interactive}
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
