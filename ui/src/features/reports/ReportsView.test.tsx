// The Reports view on the desktop (paths on the host's machine), against the mock host: what
// opens a report, and where each kind of flop row leads.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { PostFlopAction, type JsGameNode, type OpenedReport, type OpenedSolution, type ReportFlop } from '../../bridge/protocol';
import { parseCard } from '../../cards/cards';
import { renderApp } from '../../testing/renderApp';
import { decisionNode } from '../browser/testing/nodes';
import { defaultSpot, transformPostFlopStartingParams } from '../setup/spot';

const ROOT: JsGameNode = { playerAction: decisionNode(0, [{ action: PostFlopAction.CHECK, bet: 0 }], {}) };
const { board: _board, ...SPOT } = { ...transformPostFlopStartingParams(defaultSpot()), startingPot: 20 };

function flop(text: string, solution: ReportFlop['solution']): ReportFlop {
  return {
    flop: text, board: text.split(' ').map((c) => parseCard(c)!), weight: 12, status: 'done', iterations: 40, exploitability: 0.5,
    seconds: 2, peakRss: 1, oopEv: 9, ipEv: 11, oopEquity: 0.5, error: null,
    actions: { oopRoot: [{ label: 'Check', frequency: 0.75 }, { label: 'Bet 33', frequency: 0.25 }], ipAfterCheck: [] },
    solution,
  };
}

const REPORT: OpenedReport = {
  path: '/home/u/srp.sqlite', version: 1, created: '2025-01-31T18:04:05Z', spot: SPOT, flopSet: { flops: 3, weight: 36 },
  flops: [
    flop('Ah Th 4h', { fileName: 'AhTh4h.kestrune', kind: 'browse', path: '/home/u/sol/AhTh4h.kestrune', found: true }),
    flop('Ks 9h 3d', { fileName: 'Ks9h3d.kestrune', kind: 'full', path: '/home/u/sol/Ks9h3d.kestrune', found: false }),
    flop('Qs Jh 2h', null),
  ],
};
const OPENED: OpenedSolution = {
  path: '/home/u/sol/AhTh4h.kestrune', kind: 'browse', applicationVersion: '4.0.0', iterations: 30, exploitability: 0.8,
  payload: { ...SPOT, board: [52, 36, 12] },
};

function open(answers: Parameters<typeof renderApp>[0] = {}) {
  const app = renderApp({
    platform_choose_open_file: '/home/u/srp.sqlite', open_report: REPORT, open_solution: OPENED, get_hands_from_node: [ROOT],
    platform_dialog: true, ...answers,
  }, 'desktop');
  fireEvent.click(within(screen.getByRole('banner')).getByRole('button', { name: 'Open Report' }));
  return app;
}

const boardShown = () => within(screen.getByRole('complementary', { name: 'Game Set-Up' })).getAllByRole('listitem').map((c) => c.getAttribute('aria-label'));

describe('Reports view on the desktop', () => {
  it('opens a results file the native chooser names, and shows its flops', async () => {
    const { bridge } = open();
    await screen.findByRole('button', { name: 'Open the solution of Ah Th 4h' });
    expect(bridge.calls.find((c) => c.command === 'platform_choose_open_file')?.args).toEqual({
      title: 'Open Report', filterName: 'Batch results', pattern: '*.sqlite',
    });
    expect(bridge.calls.find((c) => c.command === 'open_report')?.args).toEqual({ path: '/home/u/srp.sqlite' });
    expect(screen.getByText(/srp\.sqlite · 3 of 3 flops solved, 0 failed/)).toBeTruthy();
    expect(within(screen.getByRole('region', { name: 'Table' })).getAllByRole('row')).toHaveLength(5); // head, three flops, totals
  });

  it('opens a flop\'s saved solution where the report found it, closes over the browser, and comes back', async () => {
    const { bridge, store } = open();
    fireEvent.click(await screen.findByRole('button', { name: 'Open the solution of Ah Th 4h' }));
    await waitFor(() => expect(bridge.calls.find((c) => c.command === 'open_solution')?.args).toEqual({ path: '/home/u/sol/AhTh4h.kestrune' }));
    await waitFor(() => expect(store.getState().reports.visible).toBe(false));
    expect(store.getState().solver.postFlopStartingParams.board).toEqual([52, 36, 12]);
    // The set-up menu, open before any tree, gives way to the solution.
    await waitFor(() => expect(document.querySelector('.setup-drawer')?.getAttribute('aria-hidden')).toBe('true'));
    fireEvent.click(within(screen.getByRole('banner')).getByRole('button', { name: 'Back to Report' }));
    expect(await screen.findByRole('button', { name: 'Open the solution of Ah Th 4h' })).toBeTruthy();
  });

  it('loads a flop without a solution file into the set-up menu, and says so when the saved file has gone', async () => {
    const { bridge, store } = open();
    fireEvent.click(await screen.findByRole('button', { name: 'Load Qs Jh 2h into the set-up menu' }));
    await waitFor(() => expect(boardShown().slice(0, 3)).toEqual(['Board card 1: Qs', 'Board card 2: Jh', 'Board card 3: 2h']));
    expect(store.getState().reports.visible).toBe(false);
    // The tree of the store is not replaced: only the menu's copy holds the flop until Build.
    expect(store.getState().solver.postFlopStartingParams.board).toEqual(defaultSpot().board);
    expect((screen.getByLabelText('Starting Pot') as HTMLInputElement).value).toBe('20');

    store.dispatch({ type: 'reports/show', payload: true });
    fireEvent.click(await screen.findByRole('button', { name: 'Open the solution of Ks 9h 3d' }));
    await waitFor(() => expect(boardShown().slice(0, 3)).toEqual(['Board card 1: Ks', 'Board card 2: 9h', 'Board card 3: 3d']));
    const told = bridge.calls.filter((c) => c.command === 'platform_dialog').map((c) => (c.args as { message: string }).message);
    expect(told).toEqual(['The solution file of Ks 9h 3d is no longer at /home/u/sol/Ks9h3d.kestrune: its spot is loaded into the set-up menu instead.']);
    expect(bridge.commandNames()).not.toContain('open_solution');
  });

  it('shows the host\'s refusal and opens no view', async () => {
    const refusal = 'Could not open the report: /home/u/srp.sqlite holds results of version 2; this Kestrune reads version 1';
    const { bridge, store } = open({ open_report: new Error(refusal) });
    await waitFor(() => expect(bridge.commandNames()).toContain('platform_dialog'));
    expect(bridge.calls.find((c) => c.command === 'platform_dialog')?.args).toMatchObject({ message: refusal, title: 'Opening Failed' });
    expect(store.getState().reports.report).toBeNull();
    expect(store.getState().reports.visible).toBe(false);
  });
});
