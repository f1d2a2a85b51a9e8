import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { transformPostFlopStartingParams, defaultSpot } from './spot';
import type { JsGameNode } from '../../bridge/protocol';
import { GIB, renderApp } from '../../testing/renderApp';
import { solverActions } from '../../app/solverSlice';

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const type = (el: HTMLElement, text: string) => fireEvent.change(el, { target: { value: text } });
const drawer = () => screen.getByRole('complementary', { name: 'Game Set-Up' });

describe('set-up menu', () => {
  it('shows the host\'s spot after start-up, in interface units, its rake cap as the most rake per pot', async () => {
    const host = { ...transformPostFlopStartingParams({ ...defaultSpot(), startingPot: 80, rake: 5 }), rakeCap: 60 };
    renderApp({ get_starting_params: host });
    await waitFor(() => expect(field('Starting Pot').value).toBe('80'));
    expect(field('Rake %:').value).toBe('5');
    expect(field('Max Rake Per Pot:').value).toBe('3');
    expect(screen.getByText('At most 3 chips of rake per pot: the 5% applies to the first 60 chips of each pot.')).toBeTruthy();
    type(field('Max Rake Per Pot:'), '0');
    expect(screen.getByText('No cap: 5% of every pot.')).toBeTruthy();
    type(field('Rake %:'), '0');
    expect(screen.getByText('No rake.')).toBeTruthy();
  });

  it('keeps text that is not a number as typed, says what the field takes, and will not build with it', async () => {
    const { bridge } = renderApp({ build_post_flop_tree: 1e6 });
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    type(field('Starting Pot'), '-10');
    expect(field('Starting Pot').value).toBe('-10');
    expect(field('Starting Pot').getAttribute('aria-invalid')).toBe('true');
    expect(screen.getByText('Enter a whole number, 0 or more.')).toBeTruthy();
    type(field('Target Exploitability %:'), 'abc');
    expect(field('Target Exploitability %:').value).toBe('abc');
    expect(screen.getByText('Enter a number such as 0.5.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Build Tree Only' }));
    const dialog = await screen.findByRole('alertdialog');
    expect(dialog.querySelector('.dialog-message')!.textContent).toBe(
      'Please fix the following issues:\n\n• Starting Pot - Must be greater than 0.\n• Exploitability - Must be greater than 0.',
    );
    expect(bridge.commandNames()).not.toContain('build_post_flop_tree');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Ok' }));
    // "0." is a number on its way to a decimal: it stays as typed and reads as one.
    type(field('Target Exploitability %:'), '0.');
    expect(field('Target Exploitability %:').value).toBe('0.');
    expect(screen.queryByText('Enter a number such as 0.5.')).toBeNull();
    type(field('Target Exploitability %:'), '0.3');
    expect(field('Target Exploitability %:').getAttribute('aria-invalid')).toBeNull();
    expect(screen.getByText('0: no limit')).toBeTruthy();
  });

  it('lists every failing rule in one alert, marks the inputs and unmarks each once fixed', async () => {
    const { bridge } = renderApp();
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    type(field('Starting Pot'), '0');
    type(field('Smallest Stack'), '0');
    fireEvent.click(within(drawer()).getByRole('button', { name: 'Solve' }));
    const dialog = await screen.findByRole('alertdialog');
    expect(dialog.querySelector('.dialog-message')!.textContent).toBe(
      'Please fix the following issues:\n\n• Starting Pot - Must be greater than 0.\n• Smallest Stack - Must be greater than 0.',
    );
    expect(bridge.commandNames()).not.toContain('build_post_flop_tree');
    expect(screen.getByText('Basic Game Settings').className).toContain('invalid');
    expect(screen.getByText('Starting Pot').className).toContain('invalid');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Ok' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    type(field('Starting Pot'), '30');
    expect(screen.getByText('Starting Pot').className).not.toContain('invalid');
    expect(screen.getByText('Basic Game Settings').className).toContain('invalid');
    type(field('Smallest Stack'), '100');
    expect(screen.getByText('Basic Game Settings').className).not.toContain('invalid');
  });

  it('clears the basic and advanced settings to the usual values, not to zero', async () => {
    renderApp();
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    for (const [label, text] of [['Starting Pot', '7'], ['Rake %:', '5'], ['Max Actions:', '9'], ['Target Exploitability %:', '2']]) type(field(label), text);
    fireEvent.click(screen.getByRole('button', { name: 'Clear: Basic Game Settings' }));
    fireEvent.click(screen.getByRole('button', { name: 'Clear: Advanced Game Settings' }));
    expect(['Starting Pot', 'Smallest Stack', 'Rake %:', 'Max Rake Per Pot:', 'All-In Threshold %:', 'Merging Threshold %:', 'Max Actions:', 'Target Exploitability %:']
      .map((l) => field(l).value)).toEqual(['25', '50', '0', '0', '67', '10', '4', '0.5']);
  });

  it('adds an empty size with the caret in it, and refuses a size of 0', async () => {
    renderApp();
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    const oopRiver = screen.getByRole('group', { name: 'Out-Of-Position Settings: River Actions' });
    fireEvent.click(within(oopRiver).getByRole('button', { name: 'Allowed Bets %: Add size' }));
    const added = within(oopRiver).getByLabelText('Allowed Bets % 2') as HTMLInputElement;
    expect(added.value).toBe('');
    expect(document.activeElement).toBe(added);
    expect(added.getAttribute('aria-invalid')).toBe('true');
    type(added, '0');
    expect(added.getAttribute('aria-invalid')).toBe('true');
    fireEvent.click(within(drawer()).getByRole('button', { name: 'Solve' }));
    const dialog = await screen.findByRole('alertdialog');
    expect(dialog.textContent).toContain('Out-Of-Position River Bets - Must have at least 1 valid bet greater than 0.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Ok' }));
    type(added, '75');
    expect(added.getAttribute('aria-invalid')).toBeNull();
  });

  it('estimates memory on request, shows it against the machine\'s total, and marks it out of date after an edit', async () => {
    const { bridge } = renderApp({ estimate_post_flop_tree_size: 3 * GIB });
    await waitFor(() => expect(screen.getByText('— / 16.00GB')).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: /Memory Usage/ }));
    await waitFor(() => expect(screen.getByText('3.00GB / 16.00GB')).toBeTruthy(), { timeout: 2000 });
    const call = bridge.calls.find((c) => c.command === 'estimate_post_flop_tree_size')!;
    expect((call.args as { payload: { mergingThreshold: number } }).payload.mergingThreshold).toBe(0.1);
    expect(screen.queryByText(/out of date/)).toBeNull();
    fireEvent.click(within(drawer()).getByRole('switch', { name: 'Compressed storage' }));
    expect(screen.getByText(/out of date/)).toBeTruthy();
    fireEvent.click(within(drawer()).getByRole('switch', { name: 'Compressed storage' }));
    expect(screen.queryByText(/out of date/)).toBeNull();
  });

  it('cancels a running estimate and keeps the previous figure', async () => {
    let finish: (bytes: number) => void = () => undefined;
    const { bridge } = renderApp({ estimate_post_flop_tree_size: () => new Promise<number>((r) => (finish = r)) });
    await waitFor(() => expect(screen.getByText('— / 16.00GB')).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: /Memory Usage/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel estimate' }));
    await act(async () => finish(0));
    expect(screen.getByText('— / 16.00GB')).toBeTruthy();
    expect(bridge.commandNames().filter((c) => c === 'cancel_tree_size_estimation').length).toBeGreaterThanOrEqual(3);
  });

  it('builds a valid spot with the converted payload', async () => {
    const { bridge, store } = renderApp({ build_post_flop_tree: 1e6 });
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    type(field('Starting Pot'), '40');
    fireEvent.click(screen.getByRole('button', { name: 'Build Tree Only' }));
    await waitFor(() => expect(bridge.commandNames()).toContain('build_post_flop_tree'));
    const call = bridge.calls.find((c) => c.command === 'build_post_flop_tree')!;
    expect((call.args as { payload: { startingPot: number; oopFlopBets: unknown } }).payload).toMatchObject({
      startingPot: 40, oopFlopBets: [{ value: 0.55, betType: 0 }],
    });
    await waitFor(() => expect(store.getState().solver.postFlopStartingParams.startingPot).toBe(40));
  });

  it('asks before a new build discards a solve not yet saved', async () => {
    const { bridge, store } = renderApp({ build_post_flop_tree: 1e6 });
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    act(() => {
      store.dispatch(solverActions.solveStarted());
    });
    const build = within(drawer()).getByRole('button', { name: 'Build Tree Only' });
    fireEvent.click(build);
    let confirm = await screen.findByRole('alertdialog');
    expect(confirm.textContent).toContain('has not been saved and will be discarded. Build a new tree anyway?');
    fireEvent.click(within(confirm).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('alertdialog')).toBeNull());
    expect(bridge.commandNames()).not.toContain('build_post_flop_tree');
    fireEvent.click(build);
    confirm = await screen.findByRole('alertdialog');
    fireEvent.click(within(confirm).getByRole('button', { name: 'Ok' }));
    await waitFor(() => expect(bridge.commandNames()).toContain('build_post_flop_tree'));
  });

  it.each([false, true])('shows the host\'s storage mode %s and sends the switched mode to estimate and build', async (hostMode) => {
    const { bridge, store } = renderApp({
      get_starting_params: transformPostFlopStartingParams({ ...defaultSpot(), startingPot: 80, compressedStorage: hostMode }),
      estimate_post_flop_tree_size: GIB,
      build_post_flop_tree: 1e6,
    });
    await waitFor(() => expect(field('Starting Pot').value).toBe('80'));
    const toggle = within(drawer()).getByRole('switch', { name: 'Compressed storage' }) as HTMLInputElement;
    expect(toggle.checked).toBe(hostMode);
    expect(toggle.getAttribute('aria-describedby')).toBeTruthy();
    expect(document.getElementById(toggle.getAttribute('aria-describedby')!)!.textContent).toBe(
      '16-bit regrets and strategy sums: about 40 % less memory, same accuracy for play.',
    );
    fireEvent.click(toggle);
    expect(toggle.checked).toBe(!hostMode);
    const sentMode = (command: string) =>
      (bridge.calls.filter((c) => c.command === command).at(-1)!.args as { payload: { compressedStorage?: boolean } }).payload.compressedStorage;
    fireEvent.click(screen.getByRole('button', { name: /Memory Usage/ }));
    await waitFor(() => expect(bridge.commandNames()).toContain('estimate_post_flop_tree_size'));
    expect(sentMode('estimate_post_flop_tree_size')).toBe(!hostMode);
    // Switching back is sent too: the mode is not sticky in either direction.
    fireEvent.click(toggle);
    fireEvent.click(toggle);
    fireEvent.click(screen.getByRole('button', { name: 'Build Tree Only' }));
    await waitFor(() => expect(bridge.commandNames()).toContain('build_post_flop_tree'));
    expect(sentMode('build_post_flop_tree')).toBe(!hostMode);
    await waitFor(() => expect(store.getState().solver.postFlopStartingParams.compressedStorage).toBe(!hostMode));
  });

  it('shows the storage mode of an opened solution when the menu is opened again', async () => {
    const files: Record<string, boolean> = { '/s/packed.kestrune': true, '/s/plain.kestrune': false };
    let next = '/s/packed.kestrune';
    renderApp({
      platform_choose_open_file: () => next,
      open_solution: ({ path }) => ({
        path, kind: 'full', applicationVersion: '4.0.0', iterations: 10, exploitability: 1,
        payload: transformPostFlopStartingParams({ ...defaultSpot(), startingPot: 60, compressedStorage: files[path] }),
      }),
      get_hands_from_node: [{ chance: { kind: 1 } } as JsGameNode],
    }, 'desktop');
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    const toggle = () => within(drawer()).getByRole('switch', { name: 'Compressed storage' }) as HTMLInputElement;
    expect(toggle().checked).toBe(false);
    for (const [path, mode] of Object.entries(files)) {
      next = path;
      fireEvent.click(within(drawer()).getByRole('button', { name: 'Open Solution' }));
      await waitFor(() => expect(screen.queryByRole('complementary', { name: 'Game Set-Up' })).toBeNull());
      fireEvent.click(screen.getByRole('button', { name: 'New' }));
      await waitFor(() => expect(drawer().className).toContain('open'));
      expect(field('Starting Pot').value).toBe('60');
      expect(toggle().checked, path).toBe(mode);
    }
  });

  it('copies the OOP sizes to IP and clears a player\'s lists', async () => {
    renderApp();
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    const oop = screen.getByRole('region', { name: 'Out-Of-Position Settings' });
    const oopFlop = within(oop).getByRole('group', { name: 'Out-Of-Position Settings: Flop Actions' });
    fireEvent.click(within(oopFlop).getByRole('button', { name: 'Allowed Bets %: Add size' }));
    type(within(oopFlop).getByLabelText('Allowed Bets % 2'), '125');
    fireEvent.click(screen.getByRole('button', { name: 'Copy Other Bets' }));
    const ip = screen.getByRole('region', { name: 'In-Position Settings' });
    const ipFlop = within(ip).getByRole('group', { name: 'In-Position Settings: Flop Actions' });
    expect((within(ipFlop).getByLabelText('Allowed Bets % 2') as HTMLInputElement).value).toBe('125');
    fireEvent.click(screen.getByRole('button', { name: 'Clear: In-Position Settings' }));
    expect(within(ip).queryAllByLabelText(/Allowed (Bets|Raises) % \d/)).toHaveLength(0);
    expect(within(oop).getAllByLabelText(/Allowed (Bets|Raises) % \d/)).toHaveLength(7);
  });

  it('chooses board cards in dealing order, at most five', async () => {
    renderApp();
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    fireEvent.click(screen.getByRole('button', { name: 'Select Board' }));
    const dialog = screen.getByRole('dialog', { name: 'Select Board' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Clear' }));
    for (const card of ['Kd', '2c', 'Th', '7s', 'Ac', 'Qs']) fireEvent.click(within(dialog).getByRole('button', { name: card }));
    fireEvent.click(within(dialog).getByRole('button', { name: '2c' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Qs' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Continue' }));
    const board = screen.getByRole('list', { name: 'Board Settings' });
    expect(within(board).getAllByRole('listitem').map((li) => li.getAttribute('aria-label'))).toEqual([
      'Board card 1: Kd', 'Board card 2: Th', 'Board card 3: 7s', 'Board card 4: Ac', 'Board card 5: Qs',
    ]);
  });

  it('paints the range from pasted text, names an unreadable token, and stores it on Continue', async () => {
    renderApp();
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    fireEvent.click(screen.getByRole('button', { name: 'Select Range: Out-Of-Position Settings' }));
    const editor = screen.getByRole('dialog');
    type(within(editor).getByLabelText('Range text'), 'AA,KK:0.5,AKs,T9s-T6s,Zz');
    fireEvent.click(within(editor).getByRole('button', { name: 'Apply' }));
    expect(within(editor).getByRole('alert').textContent).toContain('Cannot read "Zz"');
    type(within(editor).getByLabelText('Range text'), 'AA,KK:0.5,AKs,T9s-T6s,AhKd:0.25');
    fireEvent.click(within(editor).getByRole('button', { name: 'Apply' }));
    expect(within(editor).getByRole('gridcell', { name: 'KK 50%' })).toBeTruthy();
    expect(within(editor).getByRole('gridcell', { name: 'T7s 100%' })).toBeTruthy();
    expect(within(editor).getByRole('gridcell', { name: 'AKo 2%' })).toBeTruthy();
    expect(within(editor).getByRole('gridcell', { name: 'QQ 0%' })).toBeTruthy();
    fireEvent.click(within(editor).getByRole('button', { name: 'Continue' }));
    expect(screen.getByLabelText('Range: Out-Of-Position Settings').textContent).toBe('KK:0.5, AA, AhKd:0.25, AKs, T6s-T9s');
  });

  it('is painted by keyboard too: the arrow keys move between cells, Space paints one', async () => {
    renderApp();
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    const opener = screen.getByRole('button', { name: 'Select Range: Out-Of-Position Settings' });
    act(() => opener.focus());
    fireEvent.click(opener);
    const editor = screen.getByRole('dialog');
    fireEvent.click(within(editor).getByRole('button', { name: 'Clear' }));
    const grid = within(editor).getByRole('grid');
    // The editor takes the keyboard at its grid; the grid reads left to right in every language.
    expect(document.activeElement?.getAttribute('aria-label')).toBe('AA 0%');
    expect(grid.closest('[dir]')?.getAttribute('dir')).toBe('ltr');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('KK 0%');
    fireEvent.keyDown(document.activeElement!, { key: ' ' });
    expect(within(editor).getByRole('gridcell', { name: 'KK 100%' })).toBe(document.activeElement);
    expect(within(editor).getByRole('group', { name: 'Combinations of KK' })).toBeTruthy();
    // Escape closes it and gives the keyboard back to the button that opened it.
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('paints a stroke once per cell and fills every cell with the slider at 0 %–100 %', async () => {
    renderApp();
    await waitFor(() => expect(field('Starting Pot').value).toBe('25'));
    fireEvent.click(screen.getByRole('button', { name: 'Select Range: Out-Of-Position Settings' }));
    const editor = screen.getByRole('dialog');
    fireEvent.click(within(editor).getByRole('button', { name: 'Clear' }));
    const cell = (name: string) => within(editor).getByRole('gridcell', { name: new RegExp(`^${name} `) });
    fireEvent.mouseDown(cell('22'), { button: 0 });
    fireEvent.mouseOver(cell('33'));
    fireEvent.mouseOver(cell('22'));
    fireEvent.mouseUp(window);
    fireEvent.mouseOver(cell('44'));
    expect([cell('22'), cell('33'), cell('44')].map((c) => c.getAttribute('aria-label'))).toEqual(['22 100%', '33 100%', '44 0%']);
    type(within(editor).getByLabelText('Range to'), '10');
    expect(within(editor).getAllByRole('gridcell').filter((c) => c.getAttribute('aria-label')!.endsWith(' 100%'))).toHaveLength(18);
    type(within(editor).getByLabelText('Range to'), '100');
    expect(within(editor).getAllByRole('gridcell').filter((c) => c.getAttribute('aria-label')!.endsWith(' 100%'))).toHaveLength(169);
    // The thumbs cannot cross: the left one stops 1 below the right one, and the other way round.
    type(within(editor).getByLabelText('Range from'), '100');
    expect((within(editor).getByLabelText('Range from') as HTMLInputElement).value).toBe('99');
    expect(within(editor).getAllByRole('gridcell').filter((c) => c.getAttribute('aria-label')!.endsWith(' 100%'))).toHaveLength(2);
    type(within(editor).getByLabelText('Range to'), '0');
    expect((within(editor).getByLabelText('Range to') as HTMLInputElement).value).toBe('100');
  });
});
