import { act, fireEvent, render, screen, within } from '@testing-library/react';
import i18next from 'i18next';
import { Provider } from 'react-redux';
import { initReactI18next } from 'react-i18next';
import { beforeAll, describe, expect, it } from 'vitest';
import { DialogQueue } from '../../app/dialogs';
import { KestruneService } from '../../app/service';
import { ServiceContext } from '../../app/serviceContext';
import { solverActions } from '../../app/solverSlice';
import { makeStore } from '../../app/store';
import { NodeKind, PostFlopAction as A, type GameNode } from '../../bridge/protocol';
import { NoHostTransport } from '../../bridge/noHost';
import en from '../../i18n/en/translation';
import { SolveButtons } from '../solve/GameInfoPanel';
import { cardText } from '../../cards/cards';
import { BrowserView } from './BrowserView';
import { NodeCards } from './LineStrip';
import { MainPanel } from './MainPanel';
import { CombinationPanel } from './CombinationPanel';
import { GridMode } from './modes';
import { cellFigure } from './format';
import { combosOfIsoHand, isoHandByName } from '../../cards/hands';
import { browserActions } from './browserSlice';
import { decisionNode, withClasses } from './testing/nodes';

beforeAll(async () => {
  await i18next.use(initReactI18next).init({ lng: 'en', resources: { en: { translation: en } }, interpolation: { escapeValue: false } });
});

function renderWith(ui: React.ReactNode) {
  const store = makeStore();
  const dialogs = new DialogQueue();
  const service = new KestruneService({ transport: new NoHostTransport(), store, dialogs, t: i18next.t.bind(i18next) });
  render(
    <Provider store={store}>
      <ServiceContext.Provider value={{ service, dialogs }}>{ui}</ServiceContext.Provider>
    </Provider>,
  );
  return store;
}

/** A decision node with every starting hand in the range. */
const everyHandActive = () => withClasses(
  decisionNode(0, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 10 }], {}),
  Object.fromEntries(Array.from({ length: 169 }, (_, h) => [h, {
    active: true, weight: 1, strategies: [{ weight: 0.5, equities: { ev: h, eq: 0, eqr: 0 } }, { weight: 0.5, equities: { ev: 2 * h, eq: 0, eqr: 0 } }],
    equities: { ev: 1.5 * h, eq: 0.5, eqr: 1 },
  }])),
);

const eq = (v: number) => ({ active: true, weight: 1, strategies: [{ weight: 1, equities: { ev: 0, eq: 0, eqr: 0 } }], equities: { ev: 0, eq: v, eqr: 0 } });

describe('main panel', () => {
  it('EQ mode paints heat colours and figures from the node records', () => {
    const store = renderWith(<MainPanel />);
    const node = withClasses(decisionNode(0, [{ action: A.CHECK, bet: 0 }], {}), { 0: eq(1), 1: eq(0.5), 2: eq(0) });
    act(() => {
      store.dispatch(solverActions.setGameNodes([node]));
      store.dispatch(browserActions.setGridMode(GridMode.EQ));
    });
    const grid = screen.getByRole('grid', { name: 'Hand matrix' });
    const cell = (name: string) => within(grid).getByRole('gridcell', { name });
    expect(cell('AA').style.background).toBe('rgb(0, 200, 0)');
    expect(cell('KK').style.background).toBe('rgb(255, 200, 0)');
    expect(cell('QQ').style.background).toBe('rgb(255, 0, 0)');
    expect(cell('KK').textContent).toBe('KK50%');
    expect(cell('JJ').style.background).toBe('');
    expect(cell('JJ').getAttribute('aria-disabled')).toBe('true');
  });

  it('locking a hand dims the other active cells; Reset and switching the display unlock it', () => {
    const store = renderWith(<MainPanel />);
    act(() => store.dispatch(solverActions.setGameNodes([everyHandActive()])));
    const grid = screen.getByRole('grid', { name: 'Hand matrix' });
    const dims = () => grid.querySelectorAll('.cell-dim').length;
    const reset = screen.getByRole('button', { name: 'Reset' });
    expect(reset).toHaveProperty('disabled', true);
    fireEvent.click(within(grid).getByRole('gridcell', { name: 'AKs' }));
    expect(store.getState().solver.lockedIsomorphicHand).not.toBeNull();
    expect(dims()).toBe(168);
    expect(reset).toHaveProperty('disabled', false);
    fireEvent.click(reset);
    expect(store.getState().solver.lockedIsomorphicHand).toBeNull();
    expect(dims()).toBe(0);
    fireEvent.click(within(grid).getByRole('gridcell', { name: 'QQ' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Ranges' }));
    expect(store.getState().solver.lockedIsomorphicHand).toBeNull();
  });
});

describe('main panel states and keys', () => {
  it('shows an empty state before any tree, not made-up figures', () => {
    renderWith(<MainPanel />);
    expect(screen.getByText('No solution yet.')).toBeTruthy();
    expect(screen.queryByRole('grid', { name: 'Hand matrix' })).toBeNull();
  });

  it('says at once that a chosen line is loading, and offers a retry after a query that timed out', () => {
    const store = renderWith(<MainPanel />);
    act(() => {
      store.dispatch(solverActions.setGameNodes([everyHandActive()]));
      store.dispatch(solverActions.setNodeQuery({ loading: true, problem: null }));
    });
    expect(screen.getByRole('status', { name: 'Loading the node…' })).toBeTruthy();
    expect(screen.getByRole('region', { name: 'Solution' }).getAttribute('aria-busy')).toBe('true');
    act(() => store.dispatch(solverActions.setNodeQuery({ loading: false, problem: 'timeout' })));
    expect(screen.queryByRole('status', { name: 'Loading the node…' })).toBeNull();
    expect(screen.getByRole('alert').textContent).toContain('did not arrive in time');
    expect(within(screen.getByRole('alert')).getByRole('button', { name: 'Retry' })).toBeTruthy();
    // The next answer clears it.
    act(() => store.dispatch(solverActions.setGameNodes([everyHandActive()])));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('moves through the grid with the arrow keys, left to right in every language; a focused cell is the hovered hand and Enter locks it', () => {
    const store = renderWith(<MainPanel />);
    act(() => store.dispatch(solverActions.setGameNodes([everyHandActive()])));
    const grid = screen.getByRole('grid', { name: 'Hand matrix' });
    expect(grid.getAttribute('dir')).toBe('ltr');
    const cell = (name: string) => within(grid).getByRole('gridcell', { name });
    // One cell in the Tab order.
    expect(grid.querySelectorAll('[tabindex="0"]')).toHaveLength(1);
    act(() => cell('AA').focus());
    fireEvent.keyDown(cell('AA'), { key: 'ArrowRight' });
    expect(document.activeElement).toBe(cell('AKs'));
    fireEvent.keyDown(cell('AKs'), { key: 'ArrowDown' });
    expect(document.activeElement).toBe(cell('KK'));
    fireEvent.keyDown(cell('KK'), { key: 'ArrowLeft' });
    expect(document.activeElement).toBe(cell('AKo'));
    fireEvent.keyDown(cell('AKo'), { key: 'ArrowUp' });
    fireEvent.keyDown(cell('AA'), { key: 'ArrowUp' });
    expect(document.activeElement).toBe(cell('AA'));
    fireEvent.keyDown(cell('AA'), { key: 'End' });
    expect(document.activeElement).toBe(cell('A2s'));
    expect(store.getState().solver.lastHoveredIsomorphicHand).toBe(isoHandByName('A2s'));
    fireEvent.keyDown(cell('A2s'), { key: 'Enter' });
    expect(store.getState().solver.lockedIsomorphicHand).toBe(isoHandByName('A2s'));
  });

  it('in the EV modes shows the EV of one action when it is chosen, on its own scale', () => {
    const store = renderWith(<MainPanel />);
    act(() => {
      store.dispatch(solverActions.setGameNodes([everyHandActive()]));
      store.dispatch(browserActions.setGridMode(GridMode.EV));
    });
    const grid = screen.getByRole('grid', { name: 'Hand matrix' });
    const figure = (name: string) => within(grid).getByRole('gridcell', { name }).querySelector('.cell-figure')?.textContent;
    const k = isoHandByName('72o')!;
    expect(figure('72o')).toBe(cellFigure(1.5 * k));
    fireEvent.change(screen.getByRole('combobox', { name: 'EV shown' }), { target: { value: '1' } });
    expect(figure('72o')).toBe(cellFigure(2 * k));
    expect(screen.getByRole('img', { name: `Colour scale from 0 to ${2 * 168}` })).toBeTruthy();
    // A refresh of the same node keeps the choice; another node's action 1 is another action.
    act(() => store.dispatch(solverActions.setGameNodes([everyHandActive()])));
    expect(figure('72o')).toBe(cellFigure(2 * k));
    act(() => {
      store.dispatch(solverActions.setGameNodeActionIdxHistory([0]));
      store.dispatch(solverActions.setGameNodes([everyHandActive(), everyHandActive()]));
      store.dispatch(solverActions.setActiveGameNodeIdx(1));
    });
    expect(figure('72o')).toBe(cellFigure(1.5 * k));
  });
});

describe('ranges at the node', () => {
  /** IP to act after a check: IP's range from the node, OOP's (what checked) from its opponent block. */
  function afterCheck() {
    const ip = withClasses(decisionNode(1, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 10 }], {}), {
      [isoHandByName('KK')!]: { active: true, weight: 1, strategies: [{ weight: 1, equities: { ev: 0, eq: 0, eqr: 0 } }, { weight: 0, equities: { ev: 0, eq: 0, eqr: 0 } }], equities: { ev: 20, eq: 0.8, eqr: 1 } },
    });
    const oopRange = withClasses(decisionNode(0, [], {}), {
      [isoHandByName('72o')!]: { active: true, weight: 0.25, strategies: [], equities: { ev: 2, eq: 0.2, eqr: 0.4 } },
    });
    return {
      ...ip,
      combos: 6,
      equities: { ev: 20, eq: 0.8, eqr: 1 },
      opponent: {
        player: 0 as const, playerString: 'OOP', canonicalRange: oopRange.canonicalRange, isomorphicRange: oopRange.isomorphicRange,
        equities: { ev: 2, eq: 0.2, eqr: 0.4 }, combos: 0.17,
      },
    };
  }

  it('shows the acting player from the node and the other player from its opponent block', () => {
    const store = renderWith(<MainPanel />);
    act(() => {
      store.dispatch(solverActions.setGameNodeActionIdxHistory([0]));
      store.dispatch(solverActions.setGameNodes([decisionNode(0, [{ action: A.CHECK, bet: 0 }], {}), afterCheck()]));
      store.dispatch(solverActions.setActiveGameNodeIdx(1));
    });
    fireEvent.click(screen.getByRole('tab', { name: 'Ranges' }));
    const oopGrid = screen.getByRole('grid', { name: 'Out-Of-Position' });
    const ipGrid = screen.getByRole('grid', { name: 'In-Position' });
    expect(within(oopGrid).getByRole('gridcell', { name: '72o' }).getAttribute('aria-disabled')).toBe('false');
    expect(within(oopGrid).getByRole('gridcell', { name: 'KK' }).getAttribute('aria-disabled')).toBe('true');
    expect(within(ipGrid).getByRole('gridcell', { name: 'KK' }).getAttribute('aria-disabled')).toBe('false');
    // The other player has no strategy here: its cells show how much of each hand is left.
    expect(within(oopGrid).getByRole('gridcell', { name: '72o' }).querySelector('.cell-range-bar')).not.toBeNull();
    const oopSummary = screen.getByRole('group', { name: 'Out-Of-Position' });
    const ipSummary = screen.getByRole('group', { name: 'In-Position' });
    expect(oopSummary.textContent).toContain('0.2');
    expect(oopSummary.textContent).toContain('20.0%');
    expect(ipSummary.textContent).toContain('80.0%');
    expect(ipSummary.textContent).toContain('Check');
    expect(oopSummary.textContent).not.toContain('Check');
  });

  it('says so when the host sends no range for the other player, rather than showing an earlier node\'s', () => {
    const store = renderWith(<MainPanel />);
    act(() => store.dispatch(solverActions.setGameNodes([everyHandActive()])));
    fireEvent.click(screen.getByRole('tab', { name: 'Ranges' }));
    expect(screen.getByRole('group', { name: 'In-Position' }).textContent).toContain('The host sent no range for this player.');
  });
});

describe('combination panel', () => {
  it('asks for a hand until one is pointed at, then lists each combination\'s actions with their EVs', () => {
    const store = renderWith(<CombinationPanel />);
    const aks = isoHandByName('AKs')!;
    const node = decisionNode(0, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 10 }], {
      [combosOfIsoHand(aks)[0]]: { weight: 1, freqs: [0.25, 0.75], ev: 11 },
    });
    node.canonicalRange[combosOfIsoHand(aks)[0]].strategies = [
      { weight: 0.25, equities: { ev: 9.5, eq: 0.6, eqr: 1 } }, { weight: 0.75, equities: { ev: 12.25, eq: 0.6, eqr: 1 } },
    ];
    act(() => store.dispatch(solverActions.setGameNodes([node])));
    expect(screen.getByText(/Point at a hand in the matrix/)).toBeTruthy();
    act(() => store.dispatch(solverActions.isomorphicHandHovered(aks)));
    const square = screen.getByRole('group', { name: 'AcKc' });
    expect(square.textContent).toContain('EV 9.5');
    expect(square.textContent).toContain('EV 12.3');
    fireEvent.click(screen.getByRole('tab', { name: 'Hands Table' }));
    const row = screen.getByRole('cell', { name: 'AcKc' }).closest('tr')!;
    expect(row.textContent).toContain('25%EV 9.5');
    expect(row.textContent).toContain('75%EV 12.3');
  });
});

describe('main button', () => {
  it.each([
    [{ running: false, exitFlag: true }, 'Solve'],
    [{ running: true, exitFlag: false }, 'Stop'],
    [{ running: false, exitFlag: false }, 'Stopping'],
  ])('%o reads %s', (meta, label) => {
    const store = renderWith(<SolveButtons onNew={() => undefined} />);
    act(() => {
      store.dispatch(solverActions.setSolvingMetadata({ ...store.getState().solver.solvingMetadata, ...meta }));
    });
    expect(screen.getByRole('button', { name: label })).toBeTruthy();
  });
});

describe('card selection at a chance node', () => {
  const check = { action: A.CHECK, bet: 0 };
  const line = () => [decisionNode(0, [check], {}), decisionNode(1, [check], {}), { kind: NodeKind.CHANCE } as GameNode];

  it('opens once for a line ending at a chance node, and not again while the chosen card\'s nodes are on their way', () => {
    const store = renderWith(<NodeCards />);
    const dialog = () => screen.queryByRole('dialog', { name: 'Select Card' });
    act(() => {
      store.dispatch(solverActions.setGameNodeActionIdxHistory([0, 0]));
      store.dispatch(solverActions.setGameNodes(line()));
    });
    expect(dialog()).not.toBeNull();
    fireEvent.click(within(dialog()!).getByRole('button', { name: 'Close card selector' }));
    expect(dialog()).toBeNull();
    // A live refresh of the same line leaves a closed selector closed.
    act(() => store.dispatch(solverActions.setGameNodes(line())));
    expect(dialog()).toBeNull();
    // A card is stored before the nodes after it arrive: the selector must not ask again.
    act(() => store.dispatch(solverActions.setGameNodeActionIdxHistory([0, 0, 5])));
    expect(dialog()).toBeNull();
    act(() => store.dispatch(solverActions.setGameNodes([...line(), decisionNode(0, [check], {})])));
    expect(dialog()).toBeNull();
  });
});

describe('narrow line of play', () => {
  it('pills name each decision\'s action or "To Act", and the card dealt at a chance node', () => {
    const store = renderWith(<BrowserView layout="narrow" windowHeight={900} onNew={() => undefined} />);
    const check = { action: A.CHECK, bet: 0 };
    act(() => {
      store.dispatch(solverActions.setGameNodeActionIdxHistory([0, 0, 1]));
      store.dispatch(solverActions.setGameNodes([
        decisionNode(0, [check], {}), decisionNode(1, [check], {}), { kind: NodeKind.CHANCE, round: 'River' } as GameNode, decisionNode(0, [check], {}),
      ]));
    });
    const pills = [...screen.getByRole('button', { name: 'Line of play' }).querySelectorAll('.node-pill')].map((p) => p.textContent);
    expect(pills).toEqual([
      expect.stringContaining('OOPCheck'), expect.stringContaining('IPCheck'), `River${cardText(1)}Pot 0`, 'OOPTo ActStack 0',
    ]);
  });
});
