import { act, fireEvent, render, screen, within } from '@testing-library/react';
import i18next from 'i18next';
import { Provider } from 'react-redux';
import { initReactI18next } from 'react-i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import { DialogQueue } from '../../app/dialogs';
import { KestruneService } from '../../app/service';
import { ServiceContext } from '../../app/serviceContext';
import { idleMetadata, solverActions } from '../../app/solverSlice';
import { makeStore } from '../../app/store';
import { NodeKind, PostFlopAction as A, type NodeLockSpec } from '../../bridge/protocol';
import { NUM_COMBOS } from '../../cards/hands';
import en from '../../i18n/en/translation';
import { MockBridge } from '../../testing/mockBridge';
import { MainPanel } from './MainPanel';
import { decisionNode } from './testing/nodes';

beforeAll(async () => {
  await i18next.use(initReactI18next).init({ lng: 'en', resources: { en: { translation: en } }, interpolation: { escapeValue: false } });
});

/** OOP at the root of a tree reached by a check (path [0]): every combination in the range. */
function nodeAfterCheck(locked: readonly number[] = []) {
  const node = decisionNode(0, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 10 }],
    Object.fromEntries(Array.from({ length: NUM_COMBOS }, (_, c) => [c, { weight: 1, freqs: [0.25, 0.75] }])));
  for (const c of locked) node.canonicalRange[c].locked = true;
  // Every class in play, as the host's class records would say.
  node.isomorphicRange = node.isomorphicRange.map((h) => ({
    ...h, active: true, weight: 1, strategies: [{ weight: 0.25, equities: h.equities }, { weight: 0.75, equities: h.equities }],
  }));
  return node;
}

function setUp(locks: NodeLockSpec[] = []) {
  const store = makeStore();
  const bridge = new MockBridge({
    set_node_lock: (args) => [{ path: args.path, set: args.set }],
    clear_node_lock: () => [],
    get_hands_from_node: [],
  });
  const dialogs = new DialogQueue();
  const service = new KestruneService({ transport: bridge, store, dialogs, t: i18next.t.bind(i18next) });
  render(
    <Provider store={store}>
      <ServiceContext.Provider value={{ service, dialogs }}><MainPanel /></ServiceContext.Provider>
    </Provider>,
  );
  act(() => {
    store.dispatch(solverActions.setSolvingMetadata({ ...idleMetadata(), firstRunComplete: true, exploitability: 0.4 }));
    store.dispatch(solverActions.setGameNodes([{ kind: NodeKind.CHANCE }, nodeAfterCheck()]));
    store.dispatch(solverActions.setGameNodeActionIdxHistory([7]));
    store.dispatch(solverActions.setActiveGameNodeIdx(1));
    store.dispatch(solverActions.setNodeLocks({ locks, fromTree: true }));
  });
  return { store, bridge, dialogs };
}

const grid = () => screen.getByRole('grid', { name: 'Hand matrix' });
const cell = (name: string) => within(grid()).getByRole('gridcell', { name: new RegExp(`^${name}`) });

describe('the lock editor', () => {
  it('selects hands by clicking and dragging, sets the frequencies and applies the lock at the node', async () => {
    const { store, bridge } = setUp();
    fireEvent.click(screen.getByRole('button', { name: 'Lock' }));
    const editor = screen.getByRole('region', { name: 'Node lock' });
    // A click selects a class; a drag paints every cell it passes over.
    fireEvent.pointerDown(cell('AA'));
    fireEvent.pointerUp(window);
    fireEvent.pointerDown(cell('KK'));
    fireEvent.pointerEnter(cell('QQ'), { buttons: 1 });
    fireEvent.pointerUp(window);
    fireEvent.pointerEnter(cell('JJ'), { buttons: 1 });  // after the drag: nothing
    expect(cell('AA').getAttribute('aria-selected')).toBe('true');
    expect(cell('QQ').getAttribute('aria-selected')).toBe('true');
    expect(cell('JJ').getAttribute('aria-selected')).toBe('false');
    expect(within(editor).getByRole('textbox', { name: 'Hands' })).toHaveProperty('value', 'AA-QQ');
    expect(within(editor).getByText('Selected combos: 18')).toBeTruthy();
    // Until set, the frequencies are what the selection plays now; each change keeps 100 %.
    const check = within(editor).getByRole('spinbutton', { name: 'Check %' });
    expect(check).toHaveProperty('value', '25');
    fireEvent.change(check, { target: { value: '60' } });
    expect(within(editor).getByRole('spinbutton', { name: 'Bet 10 %' })).toHaveProperty('value', '40');
    await act(async () => {
      fireEvent.click(within(editor).getByRole('button', { name: 'Apply lock' }));
    });
    const call = bridge.calls.find((c) => c.command === 'set_node_lock');
    expect(call?.args).toEqual({ path: [7], set: [{ hands: 'AA-QQ', frequencies: [0.6, 0.4] }] });
    expect(store.getState().solver.nodeLocks).toEqual([{ path: [7], set: [{ hands: 'AA-QQ', frequencies: [0.6, 0.4] }] }]);
    // The change makes the tree's last figure one of another game.
    expect(store.getState().solver.solvingMetadata.exploitability).toBeNull();
    expect(store.getState().solver.solutionFile.unsaved).toBe(true);
    expect(within(editor).getByText('Selected combos: 0')).toBeTruthy();
  });

  it('reads range text, names what it cannot read, and unlocks a selection or the whole node', async () => {
    const { bridge } = setUp([{ path: [7], set: [{ hands: 'all', frequencies: [1, 0] }] }]);
    fireEvent.click(screen.getByRole('button', { name: 'Lock' }));
    const editor = screen.getByRole('region', { name: 'Node lock' });
    const text = within(editor).getByRole('textbox', { name: 'Hands' });
    fireEvent.change(text, { target: { value: 'AA,XYs' } });
    fireEvent.keyDown(text, { key: 'Enter' });
    expect(within(editor).getByRole('alert').textContent).toBe('Cannot read “XYs”.');
    fireEvent.change(text, { target: { value: 'AKs' } });
    fireEvent.keyDown(text, { key: 'Enter' });
    expect(cell('AKs').getAttribute('aria-selected')).toBe('true');
    // A locked selection starts from its lock.
    expect(within(editor).getByRole('spinbutton', { name: 'Check %' })).toHaveProperty('value', '100');
    await act(async () => {
      fireEvent.click(within(editor).getByRole('button', { name: 'Unlock selection' }));
    });
    const set = bridge.calls.find((c) => c.command === 'set_node_lock')?.args as { path: number[]; set: { hands: string }[] };
    expect(set.path).toEqual([7]);
    expect(set.set).toHaveLength(1);
    expect(set.set[0].hands).not.toContain('AKs');
    await act(async () => {
      fireEvent.click(within(editor).getByRole('button', { name: 'Unlock node' }));
    });
    expect(bridge.calls.filter((c) => c.command === 'clear_node_lock').map((c) => c.args)).toEqual([{ path: [7] }]);
  });

  it('marks locked hands in the grid, whatever the mode', () => {
    const { store } = setUp();
    const aces = Array.from({ length: 6 }, (_, i) => i);
    act(() => {
      const node = nodeAfterCheck(aces);
      node.isomorphicRange[0].locked = true;
      store.dispatch(solverActions.setGameNodes([{ kind: NodeKind.CHANCE }, node]));
    });
    expect(cell('AA').getAttribute('aria-label')).toBe('AA, locked');
    expect(cell('AA').querySelector('.cell-lock')).not.toBeNull();
    expect(cell('KK').querySelector('.cell-lock')).toBeNull();
  });
});
