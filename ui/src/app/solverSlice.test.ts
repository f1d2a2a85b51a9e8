import { describe, expect, it } from 'vitest';
import { NodeKind, type GameNode } from '../bridge/protocol';
import { decisionNode } from '../features/browser/testing/nodes';
import { defaultSpot } from '../features/setup/spot';
import { idleMetadata, solverActions as a } from './solverSlice';
import { makeStore } from './store';

const chance: GameNode = { kind: NodeKind.CHANCE };
const terminal: GameNode = { kind: NodeKind.TERMINAL };

describe('solver store', () => {
  it('starts with no line of play, unmeasured idle metadata and the default spot', () => {
    const s = makeStore().getState().solver;
    expect(s.gameNodes).toEqual([]);
    expect(s.solvingMetadata).toEqual({
      elapsed: 0, timeLeft: null, exploitability: null, running: false, exitFlag: true, firstRunComplete: false, startedBelowTarget: false,
    });
    expect(s.lastHoveredIsomorphicHand).toBeNull();
    expect([s.lockedIsomorphicHand, s.activeGameNodeIdx, s.gameNodeActionIdxHistory]).toEqual([null, 0, []]);
    expect(s.loadingEvents.buildingTree).toBe(false);
    expect(s.updating).toEqual({ active: true, progress: 0 });
    expect(s.postFlopStartingParams.board).toEqual([52, 40, 34, 26, 44]);
  });

  it('ignores an active index outside the node list and otherwise clears the lock', () => {
    const store = makeStore();
    store.dispatch(a.setGameNodes([decisionNode(0, [], {}), chance, terminal]));
    store.dispatch(a.isomorphicHandClicked(5));
    store.dispatch(a.setActiveGameNodeIdx(3));
    store.dispatch(a.setActiveGameNodeIdx(-1));
    expect(store.getState().solver.activeGameNodeIdx).toBe(0);
    expect(store.getState().solver.lockedIsomorphicHand).toBe(5);
    store.dispatch(a.setActiveGameNodeIdx(2));
    expect(store.getState().solver.activeGameNodeIdx).toBe(2);
    expect(store.getState().solver.lockedIsomorphicHand).toBeNull();
  });

  it('toggles the locked hand: the same hand unlocks, another replaces it', () => {
    const store = makeStore();
    store.dispatch(a.isomorphicHandClicked(10));
    expect(store.getState().solver.lockedIsomorphicHand).toBe(10);
    store.dispatch(a.isomorphicHandClicked(20));
    expect(store.getState().solver.lockedIsomorphicHand).toBe(20);
    store.dispatch(a.isomorphicHandClicked(20));
    expect(store.getState().solver.lockedIsomorphicHand).toBeNull();
    store.dispatch(a.isomorphicHandHovered(3));
    expect(store.getState().solver.lastHoveredIsomorphicHand).toBe(3);
  });

  it('resetSolver empties the line, forgets the selected hands and clears the progress figures only', () => {
    const store = makeStore();
    store.dispatch(a.setGameNodes([chance, terminal]));
    store.dispatch(a.setGameNodeActionIdxHistory([1, 4]));
    store.dispatch(a.setActiveGameNodeIdx(1));
    store.dispatch(a.isomorphicHandHovered(117));
    store.dispatch(a.isomorphicHandClicked(3));
    store.dispatch(a.setNodeQuery({ loading: true, problem: 'timeout' }));
    store.dispatch(a.setSolvingMetadata({
      ...idleMetadata(), elapsed: 5, timeLeft: 6, exploitability: 7, running: true, exitFlag: false, firstRunComplete: true, startedBelowTarget: true,
    }));
    store.dispatch(a.resetSolver());
    const s = store.getState().solver;
    expect(s.gameNodes).toEqual([]);
    expect([s.gameNodeActionIdxHistory, s.activeGameNodeIdx]).toEqual([[], 0]);
    // A hand picked on the old tree may not be in either range of the new one.
    expect([s.lastHoveredIsomorphicHand, s.lockedIsomorphicHand]).toEqual([null, null]);
    expect(s.nodeQuery).toEqual({ loading: false, problem: null });
    expect(s.solvingMetadata).toEqual({
      elapsed: 0, timeLeft: null, exploitability: null, running: true, exitFlag: false, firstRunComplete: true, startedBelowTarget: false,
    });
  });

  it('sets and clears the building flag, the spot and the update state', () => {
    const store = makeStore();
    store.dispatch(a.setTreeBuildingTree());
    expect(store.getState().solver.loadingEvents.buildingTree).toBe(true);
    store.dispatch(a.setTreeBuildingTreeFinished());
    expect(store.getState().solver.loadingEvents.buildingTree).toBe(false);
    const spot = { ...defaultSpot(), startingPot: 99 };
    store.dispatch(a.setPostFlopStartingParams(spot));
    expect(store.getState().solver.postFlopStartingParams.startingPot).toBe(99);
    store.dispatch(a.setUpdating({ active: true, progress: 42 }));
    expect(store.getState().solver.updating.progress).toBe(42);
  });

  it('starts from a preloaded state', () => {
    const base = makeStore().getState().solver;
    const store = makeStore({ solver: { ...base, activeGameNodeIdx: 0, lockedIsomorphicHand: 7 } });
    expect(store.getState().solver.lockedIsomorphicHand).toBe(7);
  });
});
