import { useMemo, useRef, type MouseEvent } from 'react';
import { useElementSize } from './useElementSize';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { solverActions } from '../../app/solverSlice';
import { ISO_HANDS } from '../../cards/hands';
import { chartPoints, LINE_COLOURS, nearestPoint, yRange } from './equityChart';
import { selectLockedHand, selectPlayerNodes } from './selectors';

const PAD = { left: 56, right: 16, top: 16, bottom: 40 };

/** Both players' hands sorted weakest to strongest by EV, equity or realisation. */
export function EquityChart() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const mode = useAppSelector((s) => s.browser.chartMode);
  const players = useAppSelector(selectPlayerNodes);
  const locked = useAppSelector(selectLockedHand);
  const svg = useRef<SVGSVGElement>(null);
  const [box, size] = useElementSize<HTMLDivElement>();
  const W = Math.max(size.width, 200);
  const H = Math.max(size.height, 120);

  const lines = useMemo(() => {
    const out: { label: string; player: 0 | 1; points: ReturnType<typeof chartPoints> }[] = [];
    if (players.oop) out.push({ label: players.oop.playerString, player: 0, points: chartPoints(players.oop, mode) });
    if (players.ip) out.push({ label: players.ip.playerString, player: 1, points: chartPoints(players.ip, mode) });
    return out;
  }, [players, mode]);
  const [lo, hi] = useMemo(() => yRange(lines.map((l) => l.points)), [lines]);
  const sx = (x: number) => PAD.left + (x / 100) * (W - PAD.left - PAD.right);
  const sy = (y: number) => H - PAD.bottom - ((y - lo) / (hi - lo)) * (H - PAD.top - PAD.bottom);
  const acting = lines.find((l) => l.player === players.acting);
  const ticks = useMemo(() => {
    const step = Math.max(1, Math.ceil((hi - lo) / 8));
    const out: number[] = [];
    for (let y = lo; y <= hi; y += step) out.push(y);
    return out;
  }, [lo, hi]);

  const pointAt = (e: MouseEvent<SVGSVGElement>) => {
    const el = svg.current;
    if (!el || !acting) return undefined;
    const rect = el.getBoundingClientRect();
    const px = ((e.clientX - rect.left) / (rect.width || 1)) * W;
    const x = ((px - PAD.left) / (W - PAD.left - PAD.right)) * 100;
    return nearestPoint(acting.points, x);
  };
  const lockedPoint = locked === null ? undefined : acting?.points.find((p) => p.hand === locked);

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
      <div className="chart-box" ref={box}>
      <svg
        ref={svg}
        width={W}
        height={H}
        viewBox={`0 0 ${W} ${H}`}
        role="img"
        aria-label={t('browser.equityChart')}
        onMouseMove={(e) => {
          const p = pointAt(e);
          if (p) dispatch(solverActions.isomorphicHandHovered(p.hand));
        }}
        onMouseDown={(e) => {
          const p = pointAt(e);
          if (p) dispatch(solverActions.isomorphicHandClicked(p.hand));
        }}
      >
        {ticks.map((y) => (
          <g key={y}>
            <line x1={PAD.left} x2={W - PAD.right} y1={sy(y)} y2={sy(y)} className="chart-grid" />
            <text x={PAD.left - 8} y={sy(y) + 5} textAnchor="end" className="chart-tick">{y}</text>
          </g>
        ))}
        <text x={sx(0)} y={H - 12} className="chart-tick">{t('browser.weak')}</text>
        <text x={sx(100)} y={H - 12} textAnchor="end" className="chart-tick">{t('browser.strong')}</text>
        {lines.map((l, i) => (
          <polyline
            key={l.player}
            fill="none"
            stroke={LINE_COLOURS[i % LINE_COLOURS.length]}
            strokeWidth={2.5}
            points={l.points.map((p) => `${sx(p.x)},${sy(p.y)}`).join(' ')}
          />
        ))}
        {lockedPoint && (
          <circle cx={sx(lockedPoint.x)} cy={sy(lockedPoint.y)} r={9} fill="var(--primary-color)">
            <title>{ISO_HANDS[lockedPoint.hand].name}</title>
          </circle>
        )}
      </svg>
      </div>
    </div>
  );
}
