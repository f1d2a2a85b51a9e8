import { memo, useMemo, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { compact, percent1 } from '../browser/format';
import type { ReportNode } from '../../bridge/protocol';
import { categoryBars, frequencyOf, stripRows, type CategoryBar, type ReportRow } from './reportModel';
import { reportsActions } from './reportsSlice';
import { useShownReport } from './useShownReport';
import { FlopCards } from './ReportTable';
import type { Feature } from './textures';
import { useLabelText } from './useLabelText';

const WIDTH = 360;
const HEIGHT = 150;
const AXIS = 28; // room for the percentages at the start
const FOOT = 18; // room for the category names

/** The frequencies of one bar or flop, as the tooltip lists them. */
function FrequencyList({ labels, colors, value }: { labels: readonly string[]; colors: readonly string[]; value(label: string): number }) {
  const labelText = useLabelText();
  return (
    <ul className="chart-values">
      {labels.map((l, i) => (
        <li key={l}>
          <span className="report-chip" style={{ background: colors[i] }} aria-hidden="true" />
          {labelText(l)} <b>{percent1(value(l))}</b>
        </li>
      ))}
    </ul>
  );
}

/** Hover values beside a chart: placed over the bar at `at` (a share of the chart's width). */
function Tooltip({ at, children }: { at: number; children: ReactNode }) {
  const left = Math.min(Math.max(at, 0.15), 0.85) * 100;
  return <div className="chart-tooltip" role="status" style={{ left: `${left}%` }}>{children}</div>;
}

/** Gridlines at 0, 50 and 100 %. */
function PercentAxis() {
  return (
    <g className="chart-axis">
      {[0, 0.5, 1].map((f) => {
        const y = (HEIGHT - FOOT) * (1 - f);
        return (
          <g key={f}>
            <line x1={AXIS} x2={WIDTH} y1={y} y2={y} />
            <text x={AXIS - 4} y={y + 4} textAnchor="end">{f * 100}%</text>
          </g>
        );
      })}
    </g>
  );
}

/** A column of the labels' shares from the bottom up, in the node's action order. */
function Stack({ x, width, labels, colors, value, highlight = false }: {
  x: number; width: number; labels: readonly string[]; colors: readonly string[]; value(label: string): number; highlight?: boolean;
}) {
  const plot = HEIGHT - FOOT;
  let top = plot;
  return (
    <>
      {labels.map((l, i) => {
        const h = Math.max(0, value(l)) * plot;
        top -= h;
        return <rect key={l} x={x} y={top} width={width} height={h} fill={colors[i]} />;
      })}
      {highlight && <rect className="chart-highlight" x={x - 1} y={0} width={width + 2} height={plot} />}
    </>
  );
}

/** Stacked bars of the node's action frequencies, one per category of `feature`, with hover values. */
function CategoryChart({ feature, title, categoryName }: { feature: Feature; title: string; categoryName(c: string): string }) {
  const { t } = useTranslation();
  const { rows, labels, node, colors, labelText } = useShownReport();
  const [hovered, setHovered] = useState<number | null>(null);
  const bars = categoryBars(rows, feature, node, labels);
  const slot = (WIDTH - AXIS) / Math.max(bars.length, 1);
  const width = Math.min(slot * 0.7, 48);
  const describe = (b: CategoryBar) => t('reports.barValue', {
    category: categoryName(b.category),
    values: labels.map((l) => `${labelText(l)} ${percent1(b.totals.frequencies[l])}`).join(', '),
    count: b.totals.flops,
    weight: compact(b.totals.weight, 2),
  });
  const shown = hovered !== null ? bars[hovered] : undefined;
  return (
    <figure className="report-chart" onMouseLeave={() => setHovered(null)}>
      <figcaption>{title}</figcaption>
      {bars.length === 0 ? <p className="report-chart-empty">{t('reports.nothingShown')}</p> : (
        <div className="chart-area" dir="ltr">
          <svg viewBox={`0 0 ${WIDTH} ${HEIGHT}`} role="group" aria-label={title}>
            <PercentAxis />
            {bars.map((b, i) => {
              const x = AXIS + slot * i + (slot - width) / 2;
              return (
                <g
                  key={b.category}
                  className="chart-bar"
                  role="img"
                  aria-label={describe(b)}
                  tabIndex={0}
                  onMouseEnter={() => setHovered(i)}
                  onFocus={() => setHovered(i)}
                  onBlur={() => setHovered(null)}
                >
                  <rect className="chart-hit" x={AXIS + slot * i} y={0} width={slot} height={HEIGHT} />
                  <Stack x={x} width={width} labels={labels} colors={colors} value={(l) => b.totals.frequencies[l]} highlight={hovered === i} />
                  <text className="chart-category" x={x + width / 2} y={HEIGHT - 4} textAnchor="middle">{categoryName(b.category)}</text>
                </g>
              );
            })}
          </svg>
          {shown && hovered !== null && (
            <Tooltip at={(AXIS + slot * (hovered + 0.5)) / WIDTH}>
              <b>{categoryName(shown.category)}</b>
              <span className="chart-note">{t('reports.flopsWeight', { count: shown.totals.flops, weight: compact(shown.totals.weight, 2) })}</span>
              <FrequencyList labels={labels} colors={colors} value={(l) => shown.totals.frequencies[l]} />
            </Tooltip>
          )}
        </div>
      )}
    </figure>
  );
}

/** The strip's columns, drawn again only when the flops or the node change (not on hover). */
const StripColumns = memo(function StripColumns({ flops, node, labels, colors, slot }: {
  flops: readonly ReportRow[]; node: ReportNode; labels: readonly string[]; colors: readonly string[]; slot: number;
}) {
  return (
    <>
      {flops.map((r, i) => (
        <Stack
          key={r.flop.flop}
          x={AXIS + slot * i + (slot > 3 ? slot * 0.1 : 0)}
          width={slot > 3 ? slot * 0.8 : slot}
          labels={labels}
          colors={colors}
          value={(l) => frequencyAt(r, node, l)}
        />
      ))}
    </>
  );
});

function frequencyAt(r: ReportRow | undefined, node: ReportNode, label: string): number {
  return (r && frequencyOf(r, node, label)) ?? 0;
}

/** Every flop shown as one stacked column, most frequent chosen action first; hover or arrow keys show a flop's values. */
function FlopStrip() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const { rows, labels, node, colors, labelText } = useShownReport();
  const chosen = useAppSelector((s) => s.reports.stripLabel);
  const [hovered, setHovered] = useState<number | null>(null);
  const label = chosen && labels.includes(chosen) ? chosen : labels[0];
  const flops = useMemo(() => (label ? stripRows(rows, node, label) : []), [rows, node, label]);
  const slot = (WIDTH - AXIS) / Math.max(flops.length, 1);
  const frequency = (i: number, l: string) => frequencyAt(flops[i], node, l);
  const point = (e: MouseEvent<SVGSVGElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const x = ((e.clientX - box.left) / box.width) * WIDTH - AXIS;
    setHovered(x < 0 ? null : Math.min(flops.length - 1, Math.floor(x / slot)));
  };
  const keys = (e: KeyboardEvent<SVGSVGElement>) => {
    const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : e.key === 'Home' ? -flops.length : e.key === 'End' ? flops.length : 0;
    if (step === 0 || flops.length === 0) return;
    e.preventDefault();
    setHovered((h) => Math.min(flops.length - 1, Math.max(0, (h ?? -1) + step)));
  };
  const shown = hovered !== null ? flops[hovered] : undefined;
  return (
    <figure className="report-chart" onMouseLeave={() => setHovered(null)}>
      <figcaption>
        <label>
          {t('reports.stripBy')}{' '}
          <select value={label ?? ''} onChange={(e) => dispatch(reportsActions.setStripLabel(e.target.value))}>
            {labels.map((l) => <option key={l} value={l}>{labelText(l)}</option>)}
          </select>
        </label>
      </figcaption>
      {flops.length === 0 ? <p className="report-chart-empty">{t('reports.nothingShown')}</p> : (
        <div className="chart-area" dir="ltr">
          <svg
            viewBox={`0 0 ${WIDTH} ${HEIGHT}`}
            shapeRendering="crispEdges"
            tabIndex={0}
            role="img"
            aria-label={t('reports.stripTitle', { action: labelText(label!), count: flops.length })}
            onMouseMove={point}
            onKeyDown={keys}
            onBlur={() => setHovered(null)}
          >
            <PercentAxis />
            <StripColumns flops={flops} node={node} labels={labels} colors={colors} slot={slot} />
            {hovered !== null && <rect className="chart-highlight" x={AXIS + slot * hovered - 0.5} y={0} width={slot + 1} height={HEIGHT - FOOT} />}
            <text className="chart-category" x={AXIS} y={HEIGHT - 4}>{t('reports.mostFirst')}</text>
          </svg>
          {shown && hovered !== null && (
            <Tooltip at={(AXIS + slot * (hovered + 0.5)) / WIDTH}>
              <FlopCards board={shown.flop.board} />
              <span className="chart-note">{t('reports.flopWeight', { weight: compact(shown.flop.weight, 2) })}</span>
              <FrequencyList labels={labels} colors={colors} value={(l) => frequency(hovered, l)} />
            </Tooltip>
          )}
        </div>
      )}
    </figure>
  );
}

/** The charts of the flops shown: by high card, by suit pattern, and every flop in a strip. */
export function ReportCharts() {
  const { t } = useTranslation();
  const { labels, colors, labelText } = useShownReport();
  return (
    <div className="report-charts" role="region" aria-label={t('reports.charts')}>
      <ul className="chart-legend" aria-label={t('reports.legend')}>
        {labels.map((l, i) => (
          <li key={l}><span className="report-chip" style={{ background: colors[i] }} aria-hidden="true" />{labelText(l)}</li>
        ))}
      </ul>
      <CategoryChart feature="highCard" title={t('reports.byHighCard')} categoryName={(c) => c} />
      <CategoryChart feature="suitPattern" title={t('reports.bySuitPattern')} categoryName={(c) => t(`reports.textures.${c as 'monotone'}`)} />
      <FlopStrip />
    </div>
  );
}
