import { useMemo, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { solverActions } from '../../app/solverSlice';
import { ISO_HANDS } from '../../cards/hands';
import { chartPoints, isPercentChart, LINE_COLOURS, nearestPoint, ticks, yRange, type ChartPoint } from './equityChart';
import { compact } from './format';
import { ChartMode } from './modes';
import { selectLockedHand, selectNodeRanges } from './selectors';
import { useElementSize } from './useElementSize';

const PAD = { left: 64, right: 16, top: 16, bottom: 48 };

/**
 * Both players' hands at the node in focus, sorted weakest to strongest by EV, equity or
 * realisation. Moving over it shows each line's hand and value there and follows the acting
 * player's hand; pressing locks it. Drawn left to right in every language.
 */
export function EquityChart() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const mode = useAppSelector((s) => s.browser.chartMode);
  const ranges = useAppSelector(selectNodeRanges);
  const locked = useAppSelector(selectLockedHand);
  const svg = useRef<SVGSVGElement>(null);
  const [box, size] = useElementSize<HTMLDivElement>();
  const [pointerX, setPointerX] = useState<number | null>(null);
  const W = Math.max(size.width, 200);
  const H = Math.max(size.height, 120);
  const percent = isPercentChart(mode);

  const lines = useMemo(() => {
    const out: { label: string; player: 0 | 1; points: ChartPoint[] }[] = [];
    if (ranges.oop) out.push({ label: ranges.oop.playerString, player: 0, points: chartPoints(ranges.oop, mode) });
    if (ranges.ip) out.push({ label: ranges.ip.playerString, player: 1, points: chartPoints(ranges.ip, mode) });
    return out;
  }, [ranges, mode]);
  const [lo, hi] = useMemo(() => yRange(lines.map((l) => l.points), mode), [lines, mode]);
  const sx = (x: number) => PAD.left + (x / 100) * (W - PAD.left - PAD.right);
  const sy = (y: number) => H - PAD.bottom - ((y - lo) / (hi - lo || 1)) * (H - PAD.top - PAD.bottom);
  const acting = lines.find((l) => l.player === ranges.acting);
  const yTicks = useMemo(() => ticks(lo, hi), [lo, hi]);
  const value = (y: number) => (percent ? `${y.toFixed(1)}%` : compact(y, 2));
  const axisName = mode === ChartMode.EV ? t('browser.chartEvAxis') : mode === ChartMode.EQ ? t('browser.chartEqAxis') : t('browser.chartEqrAxis');

  const xAt = (e: MouseEvent<SVGSVGElement>) => {
    const el = svg.current;
    if (!el) return null;
    const rect = el.getBoundingClientRect();
    const px = ((e.clientX - rect.left) / (rect.width || 1)) * W;
    return Math.min(Math.max(((px - PAD.left) / (W - PAD.left - PAD.right)) * 100, 0), 100);
  };
  const lockedPoint = locked === null ? undefined : acting?.points.find((p) => p.hand === locked);
  const hovered = pointerX === null ? [] : lines.map((l, i) => ({ line: l, colour: LINE_COLOURS[i % LINE_COLOURS.length], point: nearestPoint(l.points, pointerX) }));

  return (
    <div className="equity-chart">
      <div className="chart-legend">
        {lines.map((l, i) => (
          <span key={l.player} className="legend-entry">
            <span className="legend-swatch" style={{ background: LINE_COLOURS[i % LINE_COLOURS.length] }} />
            {l.label}
          </span>
        ))}
      </div>
      <div className="chart-box" ref={box} dir="ltr">
        <svg
          ref={svg}
          width={W}
          height={H}
          viewBox={`0 0 ${W} ${H}`}
          role="img"
          aria-label={`${t('browser.equityChart')}: ${axisName}`}
          onMouseMove={(e) => {
            const x = xAt(e);
            setPointerX(x);
            const p = x === null || !acting ? undefined : nearestPoint(acting.points, x);
            if (p) dispatch(solverActions.isomorphicHandHovered(p.hand));
          }}
          onMouseLeave={() => setPointerX(null)}
          onMouseDown={(e) => {
            const x = xAt(e);
            const p = x === null || !acting ? undefined : nearestPoint(acting.points, x);
            if (p) dispatch(solverActions.isomorphicHandClicked(p.hand));
          }}
        >
          {yTicks.map((y) => (
            <g key={y}>
              <line x1={PAD.left} x2={W - PAD.right} y1={sy(y)} y2={sy(y)} className="chart-grid" />
              <text x={PAD.left - 8} y={sy(y) + 4} textAnchor="end" className="chart-tick">{percent ? `${y}%` : y}</text>
            </g>
          ))}
          <text x={sx(0)} y={H - PAD.bottom + 18} className="chart-tick">{t('browser.weak')}</text>
          <text x={sx(100)} y={H - PAD.bottom + 18} textAnchor="end" className="chart-tick">{t('browser.strong')}</text>
          <text x={sx(50)} y={H - 8} textAnchor="middle" className="chart-axis-name">{t('browser.chartXAxis')}</text>
          <text transform={`translate(14 ${(PAD.top + H - PAD.bottom) / 2}) rotate(-90)`} textAnchor="middle" className="chart-axis-name">{axisName}</text>
          {lines.map((l, i) => (
            <polyline
              key={l.player}
              fill="none"
              stroke={LINE_COLOURS[i % LINE_COLOURS.length]}
              strokeWidth={2.5}
              points={l.points.map((p) => `${sx(p.x)},${sy(p.y)}`).join(' ')}
            />
          ))}
          {pointerX !== null && <line x1={sx(pointerX)} x2={sx(pointerX)} y1={PAD.top} y2={H - PAD.bottom} className="chart-cursor" />}
          {hovered.map(({ line, colour, point }) => point && (
            <circle key={line.player} cx={sx(point.x)} cy={sy(point.y)} r={4} fill={colour} />
          ))}
          {lockedPoint && (
            <circle cx={sx(lockedPoint.x)} cy={sy(lockedPoint.y)} r={9} fill="var(--primary-color)">
              <title>{ISO_HANDS[lockedPoint.hand].name}</title>
            </circle>
          )}
        </svg>
        {pointerX !== null && hovered.some((h) => h.point) && (
          <div
            className="chart-tooltip"
            role="status"
            style={pointerX > 60 ? { right: W - sx(pointerX) + 12 } : { left: sx(pointerX) + 12 }}
          >
            {hovered.map(({ line, colour, point }) => point && (
              <div key={line.player} className="chart-tooltip-row">
                <span className="legend-swatch" style={{ background: colour }} />
                <span>{line.label}</span>
                <b>{ISO_HANDS[point.hand].name}</b>
                <span>{value(point.y)}</span>
              </div>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}
