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
import { GridMode } from './modes';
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
    expect(pills).toEqual([expect.stringContaining('OOPCheck'), expect.stringContaining('IPCheck'), `River${cardText(1)}`, expect.stringContaining('OOPTo Act')]);
  });
});
