import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { GameNode, SolutionKind } from '../bridge/protocol';
import { defaultSpot, type Spot } from '../features/setup/spot';
import { placeholderNode } from './placeholderNode';

export interface SolvingMetadata {
  /** Solving time of the current tree, ms. */
  elapsed: number;
  /** The host's latest estimate of the remaining time, ms. */
  timeLeft: number;
  /** The host's latest exploitability, percent of the pot. */
  exploitability: number;
  /** A solve has been started and not asked to stop. */
  running: boolean;
  /** The host's solver is not running (true when idle). */
  exitFlag: boolean;
  /** A node query has returned nodes at least once. */
  firstRunComplete: boolean;
}

/** The solution file behind the current tree, and whether the tree changed since. */
export interface SolutionFileState {
  /** Base name of the file last saved or opened for this tree; null for a tree never saved. */
  name: string | null;
  /** The tree came from a browse file: it has no regrets to solve on from, and saves only as browse. */
  readOnly: boolean;
  /** A solve ran on this tree since it was built, saved or opened. */
  unsaved: boolean;
}

/** A save or an open in progress, shown with the busy overlay. */
export type SolutionFileActivity = 'saving' | 'opening' | null;

export interface SolverState {
  /** The spot as last built, in interface units. */
  postFlopStartingParams: Spot;
  solvingMetadata: SolvingMetadata;
  /** Nodes along the current line of play, root first. */
  gameNodes: GameNode[];
  /** Chosen action index (decision) or card code (chance) at each node of the line. */
  gameNodeActionIdxHistory: number[];
  activeGameNodeIdx: number;
  /** Starting hand (0…168) last under the pointer. */
  lastHoveredIsomorphicHand: number;
  /** Starting hand pinned by a click, if any. */
  lockedIsomorphicHand: number | null;
  loadingEvents: { buildingTree: boolean; solutionFile: SolutionFileActivity };
  solutionFile: SolutionFileState;
  /** Application update download: progress in percent. */
  updating: { active: boolean; progress: number };
}

/** Q8o, the hand shown until the pointer moves over the grid. */
export const INITIAL_HOVERED_HAND = 117;

export function initialSolverState(): SolverState {
  return {
    postFlopStartingParams: defaultSpot(),
    solvingMetadata: { elapsed: 0, timeLeft: 0, exploitability: 0, running: false, exitFlag: true, firstRunComplete: false },
    gameNodes: [placeholderNode()],
    gameNodeActionIdxHistory: [],
    activeGameNodeIdx: 0,
    lastHoveredIsomorphicHand: INITIAL_HOVERED_HAND,
    lockedIsomorphicHand: null,
    loadingEvents: { buildingTree: false, solutionFile: null },
    solutionFile: { name: null, readOnly: false, unsaved: false },
    updating: { active: true, progress: 0 },
  };
}

export const solverSlice = createSlice({
  name: 'solver',
  initialState: initialSolverState,
  reducers: {
    /** Back to the placeholder line of play with cleared progress figures; the tree no longer has a file. */
    resetSolver(state) {
      state.solutionFile = { name: null, readOnly: false, unsaved: false };
      state.gameNodes = [placeholderNode()];
      state.gameNodeActionIdxHistory = [];
      state.activeGameNodeIdx = 0;
      state.solvingMetadata.elapsed = 0;
      state.solvingMetadata.timeLeft = 0;
      state.solvingMetadata.exploitability = 0;
    },
    setPostFlopStartingParams(state, action: PayloadAction<Spot>) {
      state.postFlopStartingParams = action.payload;
    },
    /** Plain replacement; the clocks and keep-awake that follow it live in the service. */
    setSolvingMetadata(state, action: PayloadAction<SolvingMetadata>) {
      state.solvingMetadata = action.payload;
    },
    setGameNodes(state, action: PayloadAction<GameNode[]>) {
      state.gameNodes = action.payload;
    },
    setGameNodeActionIdxHistory(state, action: PayloadAction<number[]>) {
      state.gameNodeActionIdxHistory = action.payload;
    },
    /** Ignored outside the node list; otherwise also releases a locked hand. */
    setActiveGameNodeIdx(state, action: PayloadAction<number>) {
      const i = action.payload;
      if (!Number.isInteger(i) || i < 0 || i >= state.gameNodes.length) return;
      state.activeGameNodeIdx = i;
      state.lockedIsomorphicHand = null;
    },
    isomorphicHandHovered(state, action: PayloadAction<number>) {
      state.lastHoveredIsomorphicHand = action.payload;
    },
    /** Clicking the locked hand unlocks it; any other hand replaces the lock. */
    isomorphicHandClicked(state, action: PayloadAction<number>) {
      state.lockedIsomorphicHand = state.lockedIsomorphicHand === action.payload ? null : action.payload;
    },
    setTreeBuildingTree(state) {
      state.loadingEvents.buildingTree = true;
    },
    setTreeBuildingTreeFinished(state) {
      state.loadingEvents.buildingTree = false;
    },
    /** A solve started: the tree now differs from its file (or has none). */
    solveStarted(state) {
      state.solutionFile.unsaved = true;
    },
    /** The tree was written to the file `name`: nothing is unsaved. The tree itself stays as it was. */
    solutionSaved(state, action: PayloadAction<{ name: string }>) {
      state.solutionFile = { ...state.solutionFile, name: action.payload.name, unsaved: false };
    },
    /** The tree was read from the file `name`, of `kind`: nothing is unsaved. */
    solutionOpened(state, action: PayloadAction<{ name: string; kind: SolutionKind }>) {
      state.solutionFile = { name: action.payload.name, readOnly: action.payload.kind === 'browse', unsaved: false };
    },
    setSolutionFileActivity(state, action: PayloadAction<SolutionFileActivity>) {
      state.loadingEvents.solutionFile = action.payload;
    },
    setUpdating(state, action: PayloadAction<{ active: boolean; progress: number }>) {
      state.updating = action.payload;
    },
  },
});

export const solverActions = solverSlice.actions;
