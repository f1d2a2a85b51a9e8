// How the solution browser is being looked at: display, mode, view and tabs.
// Interface-only state; the line of play and the hovered and locked hands live in
// the solver slice.
import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import { ChartMode, DisplayOption, GridMode, GridView } from './modes';

export type ComboTab = 'squares' | 'table';
export type MadeTab = 'made' | 'draws';
export type NarrowTab = 'pocket' | 'made' | 'actions';

export interface BrowserState {
  display: DisplayOption;
  gridMode: GridMode;
  gridView: GridView;
  chartMode: ChartMode;
  /**
   * In the EV modes: the action whose EV the grid shows, and the node it belongs to (its
   * line of play, as the steps joined by commas); null for the hand's own EV.
   */
  evAction: { line: string; action: number } | null;
  comboTab: ComboTab;
  madeTab: MadeTab;
  narrowTab: NarrowTab;
  /** The hand grid edits node locks instead of pinning a hand. */
  lockMode: boolean;
  /**
   * The lock editor's work at one node (its line of play, as the steps joined by commas): the
   * combinations selected and, once the user set them, the frequencies in percent per action.
   * Another node starts afresh.
   */
  lockEdit: { line: string; selection: number[]; percent: number[] | null };
}

export function initialBrowserState(): BrowserState {
  return {
    display: DisplayOption.HAND_MATRIX,
    gridMode: GridMode.STRATEGY,
    gridView: GridView.FULL,
    chartMode: ChartMode.EV,
    evAction: null,
    comboTab: 'squares',
    madeTab: 'made',
    narrowTab: 'pocket',
    lockMode: false,
    lockEdit: { line: '', selection: [], percent: null },
  };
}

export const browserSlice = createSlice({
  name: 'browser',
  initialState: initialBrowserState,
  reducers: {
    setDisplay(state, action: PayloadAction<DisplayOption>) {
      state.display = action.payload;
    },
    setGridMode(state, action: PayloadAction<GridMode>) {
      state.gridMode = action.payload;
    },
    setGridView(state, action: PayloadAction<GridView>) {
      state.gridView = action.payload;
    },
    setChartMode(state, action: PayloadAction<ChartMode>) {
      state.chartMode = action.payload;
    },
    setEvAction(state, action: PayloadAction<{ line: string; action: number } | null>) {
      state.evAction = action.payload;
    },
    setComboTab(state, action: PayloadAction<ComboTab>) {
      state.comboTab = action.payload;
    },
    setMadeTab(state, action: PayloadAction<MadeTab>) {
      state.madeTab = action.payload;
    },
    setNarrowTab(state, action: PayloadAction<NarrowTab>) {
      state.narrowTab = action.payload;
    },
    setLockMode(state, action: PayloadAction<boolean>) {
      state.lockMode = action.payload;
    },
    /** The selection at the node of `line`; frequencies the user set there are kept. */
    setLockSelection(state, action: PayloadAction<{ line: string; selection: number[] }>) {
      const { line, selection } = action.payload;
      const percent = state.lockEdit.line === line ? state.lockEdit.percent : null;
      state.lockEdit = { line, selection: [...new Set(selection)].sort((a, b) => a - b), percent };
    },
    setLockPercent(state, action: PayloadAction<{ line: string; percent: number[] | null }>) {
      const { line, percent } = action.payload;
      const selection = state.lockEdit.line === line ? state.lockEdit.selection : [];
      state.lockEdit = { line, selection, percent };
    },
  },
});

export const browserActions = browserSlice.actions;
