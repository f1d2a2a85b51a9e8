import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { describe, expect, it, vi } from 'vitest';
import { DialogQueue } from '../../app/dialogs';
import { KestruneService } from '../../app/service';
import { initialSolverState, solverActions as a, type SolverState } from '../../app/solverSlice';
import { makeStore } from '../../app/store';
import { NodeKind, PostFlopAction, type JsGameNode, type OpenedSolution } from '../../bridge/protocol';
import { decisionNode } from '../browser/testing/nodes';
import type { TransportKind } from '../../bridge/transport';
import en from '../../i18n/en/translation';
import { MockBridge, type Answers } from '../../testing/mockBridge';
import { renderApp } from '../../testing/renderApp';
import { defaultSpot, transformPostFlopStartingParams } from '../setup/spot';
import { baseName, canSaveSolution, suggestedFileName, windowTitle } from './solutionFile';

const t = i18next.createInstance();
await t.init({ lng: 'en', resources: { en: { translation: en } }, interpolation: { escapeValue: false } });

const FILE_SPOT = transformPostFlopStartingParams({ ...defaultSpot(), startingPot: 60, board: [1, 5, 9, 13] });
const ROOT: JsGameNode = { playerAction: decisionNode(0, [{ action: PostFlopAction.CHECK, bet: 0 }], {}) };
const OPENED: OpenedSolution = {
  path: '/home/u/turn.kestrune', kind: 'full', applicationVersion: '4.0.0', iterations: 120, exploitability: 0.42, payload: FILE_SPOT,
};

/** A service on a mock host with a built, idle tree. */
function setUp(answers: Answers = {}, kind: TransportKind = 'desktop') {
  const bridge = new MockBridge({ get_hands_from_node: [ROOT], platform_dialog: true, ...answers }, kind);
  const store = makeStore();
  store.dispatch(a.setSolvingMetadata({ ...store.getState().solver.solvingMetadata, firstRunComplete: true }));
  const dialogs = new DialogQueue();
  const service = new KestruneService({ transport: bridge, store, dialogs, t: t.t.bind(t), eventTarget: new EventTarget() });
  return { bridge, store, dialogs, service };
}

const dialogCalls = (bridge: MockBridge) =>
  bridge.calls.filter((c) => c.command === 'platform_dialog').map((c) => c.args as { message: string; title: string; buttons: string });

describe('solution file helpers', () => {
  it.each([
    [{ name: null, unsaved: false }, 'Kestrune'],
    [{ name: null, unsaved: true }, 'Kestrune •'],
    [{ name: 'turn.kestrune', unsaved: false }, 'Kestrune — turn.kestrune'],
    [{ name: 'turn.kestrune', unsaved: true }, 'Kestrune — turn.kestrune •'],
  ])('titles %j as "%s"', (file, title) => {
    expect(windowTitle('Kestrune', file)).toBe(title);
  });

  it.each([
    ['/home/u/spots/turn.kestrune', 'turn.kestrune'],
    ['C:\\Users\\u\\river.kestrune', 'river.kestrune'],
    ['plain.kestrune', 'plain.kestrune'],
  ])('takes the base name of %s', (path, name) => {
    expect(baseName(path)).toBe(name);
  });

  it('suggests the board as the file name, marking browse files', () => {
    expect(suggestedFileName([52, 40, 34, 26, 44], 'full')).toBe('AhJhTd8dQh.kestrune');
    expect(suggestedFileName([1, 5, 9], 'browse')).toBe('2c3c4c-browse.kestrune');
    expect(suggestedFileName([], 'full')).toBe('solution.kestrune');
  });
});

describe('unsaved flag', () => {
  const file = (s: SolverState) => s.solutionFile;
  it('is set by a solve, cleared by a save or open, and a new build forgets the file', () => {
    const store = makeStore();
    expect(file(store.getState().solver)).toEqual({ name: null, readOnly: false, unsaved: false });
    store.dispatch(a.solveStarted());
    expect(file(store.getState().solver).unsaved).toBe(true);
    store.dispatch(a.solutionSaved({ name: 'a.kestrune' }));
    expect(file(store.getState().solver)).toEqual({ name: 'a.kestrune', readOnly: false, unsaved: false });
    store.dispatch(a.solveStarted());
    expect(file(store.getState().solver)).toEqual({ name: 'a.kestrune', readOnly: false, unsaved: true });
    // Opening a browse file makes the tree read only; saving a copy of it keeps it so.
    store.dispatch(a.solutionOpened({ name: 'b.kestrune', kind: 'browse' }));
    expect(file(store.getState().solver)).toEqual({ name: 'b.kestrune', readOnly: true, unsaved: false });
    store.dispatch(a.solutionSaved({ name: 'c.kestrune' }));
    expect(file(store.getState().solver)).toEqual({ name: 'c.kestrune', readOnly: true, unsaved: false });
    store.dispatch(a.solutionOpened({ name: 'd.kestrune', kind: 'full' }));
    expect(file(store.getState().solver).readOnly).toBe(false);
    store.dispatch(a.resetSolver());
    expect(file(store.getState().solver)).toEqual({ name: null, readOnly: false, unsaved: false });
  });

  it('is set when the service starts a solve', () => {
    const { store, service } = setUp();
    service.startPostFlopSolver();
    expect(store.getState().solver.solutionFile.unsaved).toBe(true);
  });

  it('allows saving only with a tree and nothing running', () => {
    const base = initialSolverState();
    const withTree = { ...base, solvingMetadata: { ...base.solvingMetadata, firstRunComplete: true } };
    expect(canSaveSolution(base)).toBe(false);
    expect(canSaveSolution(withTree)).toBe(true);
    expect(canSaveSolution({ ...withTree, solvingMetadata: { ...withTree.solvingMetadata, exitFlag: false, running: true } })).toBe(false);
    expect(canSaveSolution({ ...withTree, solvingMetadata: { ...withTree.solvingMetadata, exitFlag: false, running: false } })).toBe(false);
    expect(canSaveSolution({ ...withTree, loadingEvents: { buildingTree: true, solutionFile: null } })).toBe(false);
    expect(canSaveSolution({ ...withTree, loadingEvents: { buildingTree: false, solutionFile: 'opening' } })).toBe(false);
  });
});

describe('saving on the desktop', () => {
  it('asks the save chooser with the board\'s name, saves there and names the tree after the file', async () => {
    const { bridge, store, service } = setUp({
      platform_choose_save_path: '/home/u/spots/turn.kestrune',
      save_solution: ({ path, kind }) => ({ path, kind: kind ?? 'full', bytes: 1000 }),
    });
    store.dispatch(a.solveStarted());
    const busy: unknown[] = [];
    store.subscribe(() => busy.push(store.getState().solver.loadingEvents.solutionFile));
    expect(await service.saveSolution('full')).toBe(true);
    const [chooser, save] = bridge.calls.filter((c) => c.command.includes('save'));
    expect(chooser).toEqual({
      command: 'platform_choose_save_path',
      args: { title: 'Save Solution', suggestedName: 'AhJhTd8dQh.kestrune', filterName: 'Kestrune solutions', pattern: '*.kestrune' },
    });
    expect(save).toEqual({ command: 'save_solution', args: { path: '/home/u/spots/turn.kestrune', kind: 'full' } });
    expect(store.getState().solver.solutionFile).toEqual({ name: 'turn.kestrune', readOnly: false, unsaved: false });
    expect(busy).toContain('saving');
    expect(store.getState().solver.loadingEvents.solutionFile).toBeNull();
  });

  it('a browse copy of a tree that can still be solved leaves the tree\'s name and its unsaved mark as they were', async () => {
    const { bridge, store, service } = setUp({
      platform_choose_save_path: '/home/u/spots/copy-browse.kestrune',
      save_solution: ({ path, kind }) => ({ path, kind: kind ?? 'full', bytes: 100 }),
    });
    store.dispatch(a.solutionSaved({ name: 'turn.kestrune' }));
    store.dispatch(a.solveStarted());
    expect(await service.saveSolution('browse')).toBe(true);
    expect(bridge.calls.find((c) => c.command === 'platform_choose_save_path')?.args).toMatchObject({ suggestedName: 'AhJhTd8dQh-browse.kestrune' });
    expect(store.getState().solver.solutionFile).toEqual({ name: 'turn.kestrune', readOnly: false, unsaved: true });
  });

  it('does nothing when the chooser is cancelled', async () => {
    const { bridge, store, service } = setUp({ platform_choose_save_path: null });
    store.dispatch(a.solveStarted());
    expect(await service.saveSolution('full')).toBe(false);
    expect(bridge.commandNames()).not.toContain('save_solution');
    expect(store.getState().solver.solutionFile.unsaved).toBe(true);
  });

  it('shows the host\'s refusal and keeps the tree unsaved', async () => {
    const { bridge, store, service } = setUp({
      platform_choose_save_path: '/ro/x.kestrune',
      save_solution: new Error('Could not save the solution: cannot create /ro/x.kestrune.tmp: Permission denied'),
    });
    store.dispatch(a.solveStarted());
    expect(await service.saveSolution('full')).toBe(false);
    expect(dialogCalls(bridge)).toEqual([
      { message: 'Could not save the solution: cannot create /ro/x.kestrune.tmp: Permission denied', title: 'Saving Failed', buttons: 'ok' },
    ]);
    expect(store.getState().solver.solutionFile).toEqual({ name: null, readOnly: false, unsaved: true });
    expect(store.getState().solver.loadingEvents.solutionFile).toBeNull();
  });

  it('is refused before a tree exists and while a solve runs', async () => {
    const { bridge, store, service } = setUp({ platform_choose_save_path: '/x.kestrune' });
    store.dispatch(a.setSolvingMetadata({ ...store.getState().solver.solvingMetadata, exitFlag: false, running: true }));
    expect(await service.saveSolution('full')).toBe(false);
    const fresh = setUp({ platform_choose_save_path: '/x.kestrune' });
    fresh.store.dispatch(a.setSolvingMetadata({ ...fresh.store.getState().solver.solvingMetadata, firstRunComplete: false }));
    expect(await fresh.service.saveSolution('full')).toBe(false);
    expect([...bridge.commandNames(), ...fresh.bridge.commandNames()].filter((c) => c.includes('save'))).toEqual([]);
  });
});

describe('opening on the desktop', () => {
  it('opens without asking when nothing is unsaved, and shows the file\'s spot, progress and root', async () => {
    const { bridge, store, service } = setUp({ platform_choose_open_file: '/home/u/turn.kestrune', open_solution: OPENED });
    store.dispatch(a.setGameNodeActionIdxHistory([0, 1]));
    expect(await service.openSolutionFromChooser()).toBe(true);
    expect(dialogCalls(bridge)).toEqual([]);
    expect(bridge.calls.find((c) => c.command === 'platform_choose_open_file')?.args).toEqual({
      title: 'Open Solution', filterName: 'Kestrune solutions', pattern: '*.kestrune',
    });
    expect(bridge.calls.find((c) => c.command === 'open_solution')?.args).toEqual({ path: '/home/u/turn.kestrune' });
    const s = store.getState().solver;
    expect(s.postFlopStartingParams.startingPot).toBe(60);
    expect(s.postFlopStartingParams.board).toEqual([1, 5, 9, 13]);
    // Payload fractions come back as interface percentages.
    expect(s.postFlopStartingParams.allInThreshold).toBeCloseTo(FILE_SPOT.allInThreshold * 100, 9);
    expect(s.solvingMetadata).toMatchObject({ exploitability: 0.42, elapsed: 0, timeLeft: null, exitFlag: true, running: false });
    expect(s.solutionFile).toEqual({ name: 'turn.kestrune', readOnly: false, unsaved: false });
    expect(s.gameNodeActionIdxHistory).toEqual([]);
    expect(bridge.calls.filter((c) => c.command === 'get_hands_from_node').at(-1)?.args).toEqual({ actions: [] });
    expect(s.gameNodes[0]?.kind).toBe(NodeKind.PLAYER);
  });

  it.each([
    [false, ['platform_dialog']],
    [true, ['platform_dialog', 'platform_choose_open_file', 'open_solution']],
  ])('asks before discarding an unsaved solve (Ok = %s)', async (ok, commands) => {
    const { bridge, store, service } = setUp({
      platform_dialog: ok, platform_choose_open_file: '/home/u/turn.kestrune', open_solution: OPENED,
    });
    store.dispatch(a.solveStarted());
    expect(await service.openSolutionFromChooser()).toBe(ok);
    expect(bridge.commandNames().filter((c) => c !== 'get_hands_from_node' && c !== 'cancel_tree_size_estimation' && !c.startsWith('platform_keep'))).toEqual(commands);
    expect(dialogCalls(bridge)[0]).toMatchObject({ buttons: 'okCancel', message: en.solution.discardConfirm });
    expect(store.getState().solver.solutionFile.unsaved).toBe(!ok);
  });

  it('leaves the store as it was when the host refuses the file, and says why', async () => {
    const { bridge, store, service } = setUp({
      platform_choose_open_file: '/home/u/notes.txt',
      open_solution: new Error('Could not open the solution: /home/u/notes.txt is not a Kestrune solution file'),
    });
    store.dispatch(a.solveStarted());
    store.dispatch(a.setGameNodeActionIdxHistory([0]));
    const before = store.getState().solver;
    expect(await service.openSolutionFromChooser()).toBe(false);
    const after = store.getState().solver;
    expect(after.postFlopStartingParams).toBe(before.postFlopStartingParams);
    expect(after.gameNodeActionIdxHistory).toEqual([0]);
    expect(after.solutionFile).toEqual(before.solutionFile);
    expect(dialogCalls(bridge).at(-1)).toEqual({
      message: 'Could not open the solution: /home/u/notes.txt is not a Kestrune solution file', title: 'Opening Failed', buttons: 'ok',
    });
  });

  it('does nothing when the chooser is cancelled', async () => {
    const { bridge, service } = setUp({ platform_choose_open_file: null });
    expect(await service.openSolutionFromChooser()).toBe(false);
    expect(bridge.commandNames()).not.toContain('open_solution');
  });
});

describe('browser mode', () => {
  it('saves as a download and opens an upload through the transport, never by path', async () => {
    const { bridge, store, service } = setUp({}, 'browser');
    const uploaded: Blob[] = [];
    bridge.solutionTransfer = {
      saveAndDownload: vi.fn(async (kind) => ({ fileName: 'AhJhTd8dQh.kestrune', kind, bytes: 10 })),
      uploadAndOpen: vi.fn(async (file: Blob) => {
        uploaded.push(file);
        return { ...OPENED, path: undefined, kind: 'browse' as const };
      }),
    };
    expect(service.solutionFiles).toBe('transfer');
    expect(await service.saveSolution('full')).toBe(true);
    expect(store.getState().solver.solutionFile).toEqual({ name: 'AhJhTd8dQh.kestrune', readOnly: false, unsaved: false });
    const file = new File([new Uint8Array([0x89, 0x4b])], 'river.kestrune');
    expect(await service.openSolutionUpload(file)).toBe(true);
    expect(uploaded).toEqual([file]);
    expect(store.getState().solver.solutionFile).toEqual({ name: 'river.kestrune', readOnly: true, unsaved: false });
    expect(bridge.commandNames().filter((c) => c.includes('solution') || c.startsWith('platform_choose'))).toEqual([]);
  });

  it('shows an upload the host refuses in the page\'s own message box, naming the file', async () => {
    const { bridge, dialogs, service } = setUp({}, 'browser');
    bridge.solutionTransfer = {
      saveAndDownload: vi.fn(),
      uploadAndOpen: vi.fn(async () => {
        throw new Error("Could not open the solution: 'the uploaded file' is not a Kestrune solution file");
      }),
    };
    const opening = service.openSolutionUpload(new File(['x'], 'cut.kestrune'));
    await waitFor(() => expect(dialogs.current()).toBeDefined());
    expect(dialogs.current()).toMatchObject({ title: 'Opening Failed', message: "Could not open the solution: 'cut.kestrune' is not a Kestrune solution file" });
    dialogs.current()!.resolve('ok');
    expect(await opening).toBe(false);
  });

  it('has no solution files without a host', () => {
    expect(setUp({}, 'noHost').service.solutionFiles).toBeNull();
    expect(setUp({}, 'browser').service.solutionFiles).toBeNull();
  });
});

describe('the panel\'s buttons and the title', () => {
  const buttons = () => within(screen.getByRole('region', { name: 'Game information' }));

  it('are off without a host', async () => {
    const { store } = renderApp({}, 'noHost');
    await waitFor(() => expect(store.getState().solver.solvingMetadata.firstRunComplete).toBe(true));
    expect(buttons().getByRole('button', { name: 'Save' })).toHaveProperty('disabled', true);
    expect(buttons().getByRole('button', { name: 'Open' })).toHaveProperty('disabled', true);
  });

  it('save asks full or browse, then saves that kind, and the title shows the file with the unsaved mark until then', async () => {
    const { bridge, store } = renderApp({
      get_hands_from_node: [ROOT],
      platform_os: 'linux',
      platform_choose_save_path: '/home/u/turn.kestrune',
      save_solution: ({ path, kind }) => ({ path, kind: kind ?? 'full', bytes: 1 }),
    }, 'desktop');
    await waitFor(() => expect(store.getState().solver.solvingMetadata.firstRunComplete).toBe(true));
    act(() => {
      store.dispatch(a.solveStarted());
    });
    const banner = screen.getByRole('banner');
    expect(within(banner).getByRole('img', { name: 'Unsaved changes' })).toBeTruthy();
    const save = buttons().getByRole('button', { name: 'Save' });
    await waitFor(() => expect((save as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(save);
    const dialog = screen.getByRole('dialog', { name: 'Save Solution' });
    expect(within(dialog).getByRole('radio', { name: /Full/ })).toHaveProperty('checked', true);
    expect(within(dialog).getByText('Smaller, read only')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('radio', { name: /Full/ }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(bridge.calls.find((c) => c.command === 'save_solution')?.args).toEqual({ path: '/home/u/turn.kestrune', kind: 'full' }));
    await waitFor(() => expect(banner.textContent).toContain('— turn.kestrune'));
    expect(within(banner).queryByRole('img', { name: 'Unsaved changes' })).toBeNull();
    expect(screen.queryByRole('dialog', { name: 'Save Solution' })).toBeNull();
    // Desktop windows keep their own title.
    expect(document.title).not.toContain('turn.kestrune');
  });

  it('a tree from a browse file saves only as browse and cannot be solved', async () => {
    const { store } = renderApp({ get_hands_from_node: [ROOT] }, 'desktop');
    await waitFor(() => expect(store.getState().solver.solvingMetadata.firstRunComplete).toBe(true));
    act(() => {
      store.dispatch(a.solutionOpened({ name: 'r.kestrune', kind: 'browse' }));
    });
    const solve = document.querySelector('.game-info .main-solve-button') as HTMLButtonElement;
    expect(solve.disabled).toBe(true);
    expect(solve.title).toBe(en.solution.readOnly);
    fireEvent.click(buttons().getByRole('button', { name: 'Save' }));
    const dialog = screen.getByRole('dialog', { name: 'Save Solution' });
    expect(within(dialog).getByRole('radio', { name: /Full/ })).toHaveProperty('disabled', true);
    expect(within(dialog).getByRole('radio', { name: /Browse/ })).toHaveProperty('checked', true);
  });

  it('the set-up menu offers Open before any tree exists, and closes once the file is open', async () => {
    const { bridge, store } = renderApp({
      platform_choose_open_file: '/home/u/turn.kestrune', open_solution: OPENED, get_hands_from_node: [ROOT],
    }, 'desktop');
    const menu = screen.getByRole('complementary', { name: 'Game Set-Up' });
    expect(within(menu).queryByRole('button', { name: 'Close set-up menu' })).toBeNull();
    fireEvent.click(within(menu).getByRole('button', { name: 'Open Solution' }));
    await waitFor(() => expect(menu.className).not.toContain('open'));
    expect(bridge.calls.find((c) => c.command === 'open_solution')?.args).toEqual({ path: '/home/u/turn.kestrune' });
    expect(store.getState().solver.postFlopStartingParams.startingPot).toBe(60);
    expect(screen.getByRole('banner').textContent).toContain('— turn.kestrune');
  });

  it('in browser mode the tab title follows the file', async () => {
    const { store } = renderApp({}, 'browser');
    act(() => {
      store.dispatch(a.solutionSaved({ name: 'turn.kestrune' }));
    });
    await waitFor(() => expect(document.title).toBe('Kestrune — turn.kestrune'));
    act(() => {
      store.dispatch(a.solveStarted());
    });
    await waitFor(() => expect(document.title).toBe('Kestrune — turn.kestrune •'));
  });
});
