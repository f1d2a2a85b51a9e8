import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { GameNode, NodeLockSpec, SolutionKind } from '../bridge/protocol';
import { defaultSpot, type Spot } from '../features/setup/spot';

export interface SolvingMetadata {
  /** Solving time of the current tree, ms. */
  elapsed: number;
  /**
   * Remaining solving time, ms: the host's latest estimate, counted down since it came.
   * Null while there is no estimate (none yet in this solve, or no solve running).
   */
  timeLeft: number | null;
  /** The latest exploitability of the tree, percent of the pot; null while none was measured. */
  exploitability: number | null;
  /** A solve has been started and not asked to stop. */
  running: boolean;
  /** The host's solver is not running (true when idle). */
  exitFlag: boolean;
  /** A node query has returned nodes at least once. */
  firstRunComplete: boolean;
  /** The running solve started with the tree already at or below its target: it runs until stopped. */
  startedBelowTarget: boolean;
}

/** The node query behind the line on screen: one for a line the user asked for is on its way, or the last one failed. */
export interface NodeQueryState {
  /** A line the user chose is being fetched; the nodes shown are still the previous line's. */
  loading: boolean;
  /** The last query did not answer in time, or failed; cleared by the next answer. */
  problem: 'timeout' | 'failed' | null;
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
  /** Starting hand (0…168) last under the pointer or keyboard focus; null for none since the tree changed. */
  lastHoveredIsomorphicHand: number | null;
  /** Starting hand pinned by a click, if any. */
  lockedIsomorphicHand: number | null;
  loadingEvents: { buildingTree: boolean; solutionFile: SolutionFileActivity };
  nodeQuery: NodeQueryState;
  solutionFile: SolutionFileState;
  /** Application update download: progress in percent. */
  updating: { active: boolean; progress: number };
  /** The tree's node locks as the host last answered them, in the order they were set. */
  nodeLocks: NodeLockSpec[];
}

export function idleMetadata(): SolvingMetadata {
  return {
    elapsed: 0, timeLeft: null, exploitability: null, running: false, exitFlag: true, firstRunComplete: false, startedBelowTarget: false,
  };
}

export function initialSolverState(): SolverState {
  return {
    postFlopStartingParams: defaultSpot(),
    solvingMetadata: idleMetadata(),
    gameNodes: [],
    gameNodeActionIdxHistory: [],
    activeGameNodeIdx: 0,
    lastHoveredIsomorphicHand: null,
    lockedIsomorphicHand: null,
    loadingEvents: { buildingTree: false, solutionFile: null },
    nodeQuery: { loading: false, problem: null },
    solutionFile: { name: null, readOnly: false, unsaved: false },
    updating: { active: true, progress: 0 },
    nodeLocks: [],
  };
}

export const solverSlice = createSlice({
  name: 'solver',
  initialState: initialSolverState,
  reducers: {
    /**
     * The tree is being replaced: no line of play (an empty browser until the new tree's
     * root arrives), no selected hand, no progress figures, no file.
     */
    resetSolver(state) {
      state.solutionFile = { name: null, readOnly: false, unsaved: false };
      state.gameNodes = [];
      state.gameNodeActionIdxHistory = [];
      state.activeGameNodeIdx = 0;
      state.lockedIsomorphicHand = null;
      state.lastHoveredIsomorphicHand = null;
      state.nodeQuery = { loading: false, problem: null };
      state.solvingMetadata.elapsed = 0;
      state.solvingMetadata.timeLeft = null;
      state.solvingMetadata.exploitability = null;
      state.solvingMetadata.startedBelowTarget = false;
      state.nodeLocks = [];
    },
    setPostFlopStartingParams(state, action: PayloadAction<Spot>) {
      state.postFlopStartingParams = action.payload;
    },
    /** Plain replacement; the clocks and keep-awake that follow it live in the service. */
    setSolvingMetadata(state, action: PayloadAction<SolvingMetadata>) {
      state.solvingMetadata = action.payload;
    },
    /** The answer to a node query: the line's records, which also end any loading state or problem. */
    setGameNodes(state, action: PayloadAction<GameNode[]>) {
      state.gameNodes = action.payload;
      state.nodeQuery = { loading: false, problem: null };
    },
    setNodeQuery(state, action: PayloadAction<NodeQueryState>) {
      state.nodeQuery = action.payload;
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
    /**
     * The host's locks changed (a lock set or cleared, or the tree's answered after a build or an
     * open). Unless `fromTree`, the tree now differs from its file.
     */
    setNodeLocks(state, action: PayloadAction<{ locks: NodeLockSpec[]; fromTree?: boolean }>) {
      state.nodeLocks = action.payload.locks;
      if (!action.payload.fromTree) state.solutionFile.unsaved = true;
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
