// The Reports view: the results file as the host read it (kept as received), and how it is
// being looked at. Rows, totals and charts are derived in selectors.
import { createSelector, createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { OpenedReport, ReportNode } from '../../bridge/protocol';
import { nodeLabels, NO_FILTERS, reportRows, filterRows, sortRows, type ReportFilters, type ReportSort } from './reportModel';
import type { Feature } from './textures';

export type ReportPanel = 'table' | 'charts';

export interface ReportsState {
  /** The Reports view covers the solution browser. */
  visible: boolean;
  report: OpenedReport | null;
  /** The results file's name, as the user knows it. */
  fileName: string | null;
  /** The file is being read. */
  opening: boolean;
  node: ReportNode;
  /** Null: the file's order. */
  sort: ReportSort | null;
  filters: ReportFilters;
  /** Narrow windows show the table or the charts. */
  panel: ReportPanel;
  /** The action the per-flop strip is sorted by; null: the node's first action. */
  stripLabel: string | null;
}

export function initialReportsState(): ReportsState {
  return {
    visible: false, report: null, fileName: null, opening: false, node: 'oopRoot', sort: null, filters: NO_FILTERS,
    panel: 'table', stripLabel: null,
  };
}

export const reportsSlice = createSlice({
  name: 'reports',
  initialState: initialReportsState,
  reducers: {
    show(state, action: PayloadAction<boolean>) {
      state.visible = action.payload;
    },
    setOpening(state, action: PayloadAction<boolean>) {
      state.opening = action.payload;
    },
    /** A results file was read: it replaces the one shown, whose sort and filters stay. */
    opened(state, action: PayloadAction<{ report: OpenedReport; fileName: string }>) {
      state.report = action.payload.report;
      state.fileName = action.payload.fileName;
      state.visible = true;
      state.stripLabel = null;
      if (state.sort?.column.startsWith('action:')) state.sort = null;
    },
    setNode(state, action: PayloadAction<ReportNode>) {
      if (state.node === action.payload) return;
      state.node = action.payload;
      // The other node has other actions.
      if (state.sort?.column.startsWith('action:')) state.sort = null;
      state.stripLabel = null;
    },
    /** A header pressed: a new column sorts most first (the flop column: highest card first), the same one turns around. */
    sortBy(state, action: PayloadAction<ReportSort['column']>) {
      state.sort = state.sort?.column === action.payload
        ? { column: action.payload, descending: !state.sort.descending }
        : { column: action.payload, descending: true };
    },
    toggleFilter(state, action: PayloadAction<{ feature: Feature; category: string }>) {
      const { feature, category } = action.payload;
      const list = state.filters[feature];
      state.filters[feature] = list.includes(category) ? list.filter((c) => c !== category) : [...list, category];
    },
    clearFilters(state) {
      state.filters = NO_FILTERS;
    },
    setPanel(state, action: PayloadAction<ReportPanel>) {
      state.panel = action.payload;
    },
    setStripLabel(state, action: PayloadAction<string | null>) {
      state.stripLabel = action.payload;
    },
  },
});

export const reportsActions = reportsSlice.actions;

type WithReports = { reports: ReportsState };

export const selectAllRows = createSelector([(s: WithReports) => s.reports.report], reportRows);
export const selectLabels = createSelector([selectAllRows, (s: WithReports) => s.reports.node], nodeLabels);
export const selectShownRows = createSelector(
  [selectAllRows, (s: WithReports) => s.reports.filters, (s: WithReports) => s.reports.sort, (s: WithReports) => s.reports.node],
  (rows, filters, sort, node) => sortRows(filterRows(rows, filters), sort, node),
);
