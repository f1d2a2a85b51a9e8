// What the Reports view shows, derived from a results file as the host read it: the rows with
// their textures, the filters, the sort, the weighted totals, the chart groups and the CSV.
import type { OpenedReport, ReportFlop, ReportNode } from '../../bridge/protocol';
import { PostFlopAction } from '../../bridge/protocol';
import { cardRank, cardSuit } from '../../cards/cards';
import { actionColor } from '../browser/actions';
import { csvField, csvNumber } from '../export/csv';
import { BATCH_NAMES, FEATURES, textures, type Feature, type Textures } from './textures';

export const REPORT_NODES: readonly ReportNode[] = ['oopRoot', 'ipAfterCheck'];
/** The node names of the results file, for CSV columns that line up with the batch tool's. */
const FILE_NODES: Record<ReportNode, string> = { oopRoot: 'oop_root', ipAfterCheck: 'ip_after_check' };

export interface ReportRow {
  /** Place in the file: the batch's order, and the order of ties. */
  index: number;
  flop: ReportFlop;
  textures: Textures;
  done: boolean;
}

/** Numeric columns besides the actions'. */
export const FIGURE_COLUMNS = ['weight', 'oopEv', 'ipEv', 'oopEquity', 'exploitability', 'iterations'] as const;
export type FigureColumn = (typeof FIGURE_COLUMNS)[number];
/** A sortable column: the flop, a figure, or an action by its label at the chosen node. */
export type ReportColumn = 'flop' | FigureColumn | `action:${string}`;

export interface ReportSort {
  column: ReportColumn;
  descending: boolean;
}

/** Chosen categories per texture; an empty list lets every category through. */
export type ReportFilters = { [F in Feature]: string[] };
export const NO_FILTERS: ReportFilters = { highCard: [], suitPattern: [], pairing: [], connectedness: [] };

export function reportRows(report: OpenedReport | null): ReportRow[] {
  return (report?.flops ?? []).map((flop, index) => ({ index, flop, textures: textures(flop.board), done: flop.status === 'done' }));
}

/** The size of an action label ("Bet 33" → 33), 0 for one without. */
function labelSize(label: string): number {
  const n = Number(label.split(' ').pop());
  return Number.isFinite(n) ? n : 0;
}

/**
 * Every action label taken at `node` on any flop, in the order the flops list them (by each
 * label's earliest place, then size): one column per label lines one action up across flops.
 */
export function nodeLabels(rows: readonly ReportRow[], node: ReportNode): string[] {
  const first = new Map<string, number>();
  for (const r of rows) {
    r.flop.actions[node].forEach((a, i) => first.set(a.label, Math.min(i, first.get(a.label) ?? i)));
  }
  return [...first.keys()].sort((a, b) => first.get(a)! - first.get(b)! || labelSize(a) - labelSize(b) || a.localeCompare(b));
}

const LABEL_KINDS: Record<string, PostFlopAction> = {
  Fold: PostFlopAction.FOLD,
  Check: PostFlopAction.CHECK,
  Call: PostFlopAction.CALL,
  Bet: PostFlopAction.BET,
  Raise: PostFlopAction.RAISE,
  'All-In': PostFlopAction.ALL_IN,
};

/** A label's kind and its size in percent of the pot ("Bet 33" → bet, 33); null kind for a label of no known kind. */
export function parseLabel(label: string): { kind: PostFlopAction | null; size: number | null } {
  const m = /^(Fold|Check|Call|Bet|Raise|All-In)(?: (\d+(?:\.\d+)?))?$/.exec(label);
  if (!m) return { kind: null, size: null };
  return { kind: LABEL_KINDS[m[1]], size: m[2] === undefined ? null : Number(m[2]) };
}

/** The colour of each label, as the solution browser colours a node with these actions. */
export function labelColors(labels: readonly string[]): string[] {
  const kinds = labels.map((l) => parseLabel(l).kind);
  const actions = kinds.map((kind) => ({ action: kind ?? PostFlopAction.FOLD }));
  return labels.map((_, i) => (kinds[i] === null ? 'var(--background-four-color)' : actionColor(actions, i)));
}

/** A row's frequency of `label` at `node`: 0 where the flop has the node but not the action, null without the node. */
export function frequencyOf(row: ReportRow, node: ReportNode, label: string): number | null {
  const actions = row.flop.actions[node];
  if (actions.length === 0) return null;
  return actions.find((a) => a.label === label)?.frequency ?? 0;
}

/** The value a column sorts and totals by; null where the row has none. */
export function columnValue(row: ReportRow, column: Exclude<ReportColumn, 'flop'>, node: ReportNode): number | null {
  if (column.startsWith('action:')) return frequencyOf(row, node, column.slice('action:'.length));
  const v = row.flop[column as FigureColumn];
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

/** Flops by their cards: highest card first, rank before suit, as a player reads them. */
function compareFlops(a: ReportRow, b: ReportRow): number {
  const key = (r: ReportRow) => [...r.flop.board].sort((x, y) => y - x);
  const ka = key(a);
  const kb = key(b);
  for (let i = 0; i < 3; i++) {
    const d = cardRank(ka[i]) - cardRank(kb[i]) || cardSuit(ka[i]) - cardSuit(kb[i]);
    if (d !== 0) return d;
  }
  return 0;
}

/**
 * The rows in the order of `sort` (null: the file's order). Rows without a value stay last in
 * either direction; ties keep the file's order.
 */
export function sortRows(rows: readonly ReportRow[], sort: ReportSort | null, node: ReportNode): ReportRow[] {
  if (!sort) return [...rows];
  const sign = sort.descending ? -1 : 1;
  return [...rows].sort((a, b) => {
    if (sort.column === 'flop') return sign * compareFlops(a, b) || a.index - b.index;
    const va = columnValue(a, sort.column, node);
    const vb = columnValue(b, sort.column, node);
    if (va === null || vb === null) return (va === null ? 1 : 0) - (vb === null ? 1 : 0) || a.index - b.index;
    return sign * (va - vb) || a.index - b.index;
  });
}

export function filterRows(rows: readonly ReportRow[], filters: ReportFilters): ReportRow[] {
  const features = Object.keys(FEATURES) as Feature[];
  return rows.filter((r) => features.every((f) => filters[f].length === 0 || filters[f].includes(r.textures[f])));
}

export interface WeightedTotals {
  /** Done flops counted. */
  flops: number;
  /** Their total weight. */
  weight: number;
  /** Per label: Σ weight × frequency ÷ Σ weight over the done flops that have the node (a missing action counts 0). */
  frequencies: Record<string, number>;
  /** Weighted means over the done flops that have the figure; null when none has it. */
  figures: Record<Exclude<FigureColumn, 'weight'>, number | null>;
}

/** The weighted totals of `rows` (failed flops count nowhere). */
export function weightedTotals(rows: readonly ReportRow[], node: ReportNode, labels: readonly string[]): WeightedTotals {
  const done = rows.filter((r) => r.done);
  const withNode = done.filter((r) => r.flop.actions[node].length > 0);
  const nodeWeight = withNode.reduce((s, r) => s + r.flop.weight, 0);
  const frequencies: Record<string, number> = {};
  for (const label of labels) {
    const sum = withNode.reduce((s, r) => s + r.flop.weight * (frequencyOf(r, node, label) ?? 0), 0);
    frequencies[label] = nodeWeight > 0 ? sum / nodeWeight : 0;
  }
  const mean = (column: Exclude<FigureColumn, 'weight'>) => {
    let w = 0;
    let s = 0;
    for (const r of done) {
      const v = columnValue(r, column, node);
      if (v === null) continue;
      w += r.flop.weight;
      s += r.flop.weight * v;
    }
    return w > 0 ? s / w : null;
  };
  return {
    flops: done.length,
    weight: done.reduce((s, r) => s + r.flop.weight, 0),
    frequencies,
    figures: {
      oopEv: mean('oopEv'),
      ipEv: mean('ipEv'),
      oopEquity: mean('oopEquity'),
      exploitability: mean('exploitability'),
      iterations: mean('iterations'),
    },
  };
}

export interface CategoryBar {
  category: string;
  totals: WeightedTotals;
}

/** One stacked bar per category of `feature` that holds a done flop with the node, in the category order. */
export function categoryBars(rows: readonly ReportRow[], feature: Feature, node: ReportNode, labels: readonly string[]): CategoryBar[] {
  const held = rows.filter((r) => r.done && r.flop.actions[node].length > 0);
  return FEATURES[feature]
    .map((category) => ({ category: category as string, members: held.filter((r) => r.textures[feature] === category) }))
    .filter((g) => g.members.length > 0)
    .map((g) => ({ category: g.category, totals: weightedTotals(g.members, node, labels) }));
}

/** The done flops that have the node, most frequent `label` first (the per-flop strip). */
export function stripRows(rows: readonly ReportRow[], node: ReportNode, label: string): ReportRow[] {
  const held = rows.filter((r) => r.done && r.flop.actions[node].length > 0);
  return sortRows(held, { column: `action:${label}`, descending: true }, node);
}

const FILE_COLUMNS = ['flop', 'weight', 'status', 'iterations', 'exploitability', 'seconds', 'peak_rss', 'oop_ev', 'ip_ev', 'oop_equity', 'error'] as const;

/**
 * The rows as CSV, in their order: the results file's columns, the four textures and a column
 * per action at each node ("oop_root:Bet 33"), as the batch tool's own CSV report has them.
 * Numbers with a dot decimal; an empty cell where the flop has no such value. Lines end with CRLF.
 */
export function reportCsv(rows: readonly ReportRow[], allRows: readonly ReportRow[]): string {
  const labels = Object.fromEntries(REPORT_NODES.map((n) => [n, nodeLabels(allRows, n)])) as Record<ReportNode, string[]>;
  const header = [
    ...FILE_COLUMNS,
    'high_card', 'suit_pattern', 'pairing', 'connectedness',
    ...REPORT_NODES.flatMap((n) => labels[n].map((l) => `${FILE_NODES[n]}:${l}`)),
  ];
  const num = (v: number | null) => (v === null ? '' : csvNumber(v));
  const lines = [header.map(csvField).join(',')];
  for (const r of rows) {
    const f = r.flop;
    const cells = [
      f.flop, num(f.weight), f.status, num(f.iterations), num(f.exploitability), num(f.seconds), num(f.peakRss),
      num(f.oopEv), num(f.ipEv), num(f.oopEquity), f.error ?? '',
      r.textures.highCard, BATCH_NAMES[r.textures.suitPattern], BATCH_NAMES[r.textures.pairing], BATCH_NAMES[r.textures.connectedness],
      ...REPORT_NODES.flatMap((n) => labels[n].map((l) => {
        const a = f.actions[n].find((x) => x.label === l);
        return a ? csvNumber(a.frequency) : '';
      })),
    ];
    lines.push(cells.map(csvField).join(','));
  }
  return lines.join('\r\n') + '\r\n';
}

/** The CSV's file name: the results file's name without its extension, then "-report.csv". */
export function reportCsvName(fileName: string | null): string {
  const base = (fileName ?? '').replace(/\.[^.]*$/, '') || 'kestrune';
  return `${base}-report.csv`;
}
