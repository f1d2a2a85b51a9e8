import { memo, useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import type { ReportFlop, ReportNode } from '../../bridge/protocol';
import { PlayingCard } from '../../components/PlayingCard';
import { barShare, compact, percent1 } from '../browser/format';
import { useElementSize } from '../browser/useElementSize';
import { columnValue, FIGURE_COLUMNS, frequencyOf, weightedTotals, type FigureColumn, type ReportColumn, type ReportRow } from './reportModel';
import { reportsActions } from './reportsSlice';
import { useShownReport } from './useShownReport';

/** The flop's three cards, left to right in every language. */
export function FlopCards({ board }: { board: readonly number[] }) {
  return (
    <span className="report-cards" dir="ltr">
      {board.map((c) => <PlayingCard key={c} card={c} size="small" />)}
    </span>
  );
}

function SavedMark() {
  return (
    <svg className="report-saved" viewBox="0 0 16 16" width="12" height="12" aria-hidden="true">
      <path d="M2 1h10l3 3v11H1V1h1zm2 1v4h7V2H4zm1 7v5h6V9H5z" fill="currentColor" />
    </svg>
  );
}

function figureText(column: FigureColumn, v: number | null): string {
  if (v === null) return '—';
  switch (column) {
    case 'oopEquity': return percent1(v);
    case 'exploitability': return `${v.toFixed(2)}%`;
    case 'iterations': return String(Math.round(v));
    default: return compact(v, 2);
  }
}

/** A frequency as text over a bar of the action's colour. */
function FrequencyCell({ value, color }: { value: number | null; color: string }) {
  return (
    <td className="report-frequency">
      {value === null ? '—' : (
        <>
          <span className="report-bar" style={{ width: `calc((100% - 12px) * ${barShare(value)})`, background: color }} aria-hidden="true" />
          <span className="report-bar-text">{percent1(value)}</span>
        </>
      )}
    </td>
  );
}

/** Rows are this tall (reports.css): only those near the visible part of the table are drawn. */
const ROW_HEIGHT = 37;
const OVERSCAN = 12;

interface RowProps {
  row: ReportRow;
  /** Its place among the table's rows for assistive technology (the head is row 1). */
  rowIndex: number;
  node: ReportNode;
  labels: readonly string[];
  colors: readonly string[];
  onOpen(flop: ReportFlop): void;
}

/** One flop: its open button (the cards), weight, frequencies at the node, and figures. */
const FlopRow = memo(function FlopRow({ row: r, rowIndex, node, labels, colors, onOpen }: RowProps) {
  const { t } = useTranslation();
  const open = r.flop.solution ? t('reports.openSolution', { flop: r.flop.flop }) : t('reports.loadSpot', { flop: r.flop.flop });
  return (
    <tr className={r.done ? undefined : 'report-failed'} aria-rowindex={rowIndex}>
      <th scope="row">
        <button type="button" className="report-open" aria-label={open} title={open} onClick={() => onOpen(r.flop)}>
          <FlopCards board={r.flop.board} />
          {r.flop.solution && <SavedMark />}
        </button>
      </th>
      <td className="report-figure">{compact(r.flop.weight, 2)}</td>
      {r.done
        ? labels.map((l, i) => <FrequencyCell key={l} value={frequencyOf(r, node, l)} color={colors[i]} />)
        : (
          <td colSpan={labels.length} className="report-error" title={r.flop.error ?? undefined}>
            {t('reports.failed')}{r.flop.error && <>: <bdi>{r.flop.error}</bdi></>}
          </td>
        )}
      {FIGURES.map((c) => <td key={c} className="report-figure">{figureText(c, columnValue(r, c, node))}</td>)}
    </tr>
  );
});

const FIGURES = FIGURE_COLUMNS.filter((c): c is Exclude<FigureColumn, 'weight'> => c !== 'weight');

/**
 * The flops shown, one row each, sortable by every column (a header is a button: Enter or a
 * click sorts by it, again turns the order around), with the weighted totals of the rows shown
 * at the foot. A row's flop opens it: its saved solution, or its spot in the set-up menu.
 */
export function ReportTable({ onOpen }: { onOpen(flop: ReportFlop): void }) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const { rows, labels, node, colors, labelText } = useShownReport();
  const sort = useAppSelector((s) => s.reports.sort);
  const totals = useMemo(() => weightedTotals(rows, node, labels), [rows, node, labels]);
  const [wrap, size] = useElementSize<HTMLDivElement>();
  const [scrolled, setScrolled] = useState(0);
  const view = { top: scrolled, height: size.height };
  // One callback for every row, so that rows redraw only when their own figures change.
  const openLatest = useRef(onOpen);
  openLatest.current = onOpen;
  const open = useCallback((flop: ReportFlop) => openLatest.current(flop), []);
  // A report of every flop has 1,755 rows: drawing only those in view keeps sorting instant.
  const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.length, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);
  const columns = 2 + labels.length + FIGURES.length;
  const spacer = (count: number, key: string) => (count > 0 ? (
    <tr key={key} className="report-spacer" aria-hidden="true">
      <td colSpan={columns} style={{ height: count * ROW_HEIGHT }} />
    </tr>
  ) : null);

  const header = (column: ReportColumn, text: string, content?: React.ReactNode) => {
    const sorted = sort?.column === column;
    return (
      <th key={column} scope="col" aria-sort={sorted ? (sort!.descending ? 'descending' : 'ascending') : 'none'}>
        <button type="button" className="report-sort" onClick={() => dispatch(reportsActions.sortBy(column))} title={t('reports.sortBy', { column: text })}>
          {content ?? text}
          <span className="report-sort-mark" aria-hidden="true">{sorted ? (sort!.descending ? '▼' : '▲') : ''}</span>
        </button>
      </th>
    );
  };
  return (
    <div
      ref={wrap}
      className="report-table-wrap"
      role="region"
      aria-label={t('reports.table')}
      tabIndex={0}
      onScroll={(e) => setScrolled(e.currentTarget.scrollTop)}
    >
      <table className="report-table" aria-rowcount={rows.length + 2}>
        <thead>
          <tr aria-rowindex={1}>
            {header('flop', t('reports.columns.flop'))}
            {header('weight', t('reports.columns.weight'))}
            {labels.map((l, i) => header(`action:${l}`, labelText(l), (
              <><span className="report-chip" style={{ background: colors[i] }} aria-hidden="true" />{labelText(l)}</>
            )))}
            {FIGURES.map((c) => header(c, t(`reports.columns.${c}`)))}
          </tr>
        </thead>
        <tbody>
          {spacer(first, 'before')}
          {rows.slice(first, last).map((r, i) => (
            <FlopRow key={r.flop.flop} row={r} rowIndex={first + i + 2} node={node} labels={labels} colors={colors} onOpen={open} />
          ))}
          {spacer(rows.length - last, 'after')}
        </tbody>
        <tfoot>
          <tr aria-rowindex={rows.length + 2}>
            <th scope="row">{t('reports.total', { count: totals.flops })}</th>
            <td className="report-figure">{compact(totals.weight, 2)}</td>
            {labels.map((l, i) => <FrequencyCell key={l} value={totals.flops ? totals.frequencies[l] : null} color={colors[i]} />)}
            {FIGURES.map((c) => <td key={c} className="report-figure">{figureText(c, totals.figures[c])}</td>)}
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
