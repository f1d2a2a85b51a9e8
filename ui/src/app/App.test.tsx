import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { PostFlopAction as A } from '../bridge/protocol';
import { tabbables } from '../components/focusTrap';
import { decisionNode } from '../features/browser/testing/nodes';
import { renderApp } from '../testing/renderApp';
import { solverActions } from './solverSlice';

const resize = (width: number, height: number) =>
  act(() => {
    Object.assign(window, { innerWidth: width, innerHeight: height });
    fireEvent(window, new Event('resize'));
  });

describe('root view', () => {
  afterEach(() => resize(1024, 768));

  it('shows only the notice below 475 pixels of height and picks wide or narrow by width', () => {
    const { container } = renderApp();
    resize(1200, 474);
    expect(screen.getByText('Your device height is too small!')).toBeTruthy();
    expect(screen.queryByRole('banner')).toBeNull();
    resize(999, 475);
    expect(container.querySelector('.app-root.layout-narrow')).not.toBeNull();
    resize(1000, 475);
    expect(container.querySelector('.app-root.layout-wide')).not.toBeNull();
  });

  it('covers the view with the loader while a tree builds and shows update progress as a whole percentage', () => {
    const { store } = renderApp();
    expect(screen.queryByRole('status', { name: 'Loading' })).toBeNull();
    act(() => {
      store.dispatch(solverActions.setTreeBuildingTree());
    });
    expect(screen.getByRole('status', { name: 'Loading' })).toBeTruthy();
    act(() => {
      store.dispatch(solverActions.setTreeBuildingTreeFinished());
      store.dispatch(solverActions.setUpdating({ active: true, progress: 42.6 }));
    });
    expect(screen.queryByRole('status', { name: 'Loading' })).toBeNull();
    expect(screen.getByRole('status', { name: 'Updating Kestrune' }).textContent).toContain('43%');
  });

  it('offers no way to close the set-up menu until the first nodes arrive; a closed menu is hidden and keeps its edits', async () => {
    const { store } = renderApp();
    await waitFor(() => expect((screen.getByLabelText('Starting Pot') as HTMLInputElement).value).toBe('25'));
    expect(screen.queryByRole('button', { name: 'Close set-up menu' })).toBeNull();
    fireEvent.change(screen.getByLabelText('Starting Pot'), { target: { value: '99' } });
    act(() => {
      store.dispatch(solverActions.setSolvingMetadata({ ...store.getState().solver.solvingMetadata, firstRunComplete: true }));
    });
    fireEvent.click(screen.getByRole('button', { name: 'Close set-up menu' }));
    expect(screen.getByRole('complementary', { hidden: true }).getAttribute('aria-hidden')).toBe('true');
    act(() => {
      store.dispatch(solverActions.setPostFlopStartingParams({ ...store.getState().solver.postFlopStartingParams }));
    });
    expect((screen.getByLabelText('Starting Pot') as HTMLInputElement).value).toBe('99');
  });
});

describe('keyboard and the set-up menu', () => {
  it('keeps Tab inside the open menu and the title bar, with everything behind it out of reach', async () => {
    renderApp();
    await waitFor(() => expect((screen.getByLabelText('Starting Pot') as HTMLInputElement).value).toBe('25'));
    const drawer = screen.getByRole('complementary', { name: 'Game Set-Up' });
    const banner = screen.getByRole('banner');
    // The menu takes the keyboard when it opens.
    expect(drawer.contains(document.activeElement)).toBe(true);
    expect(document.querySelector('.browser-host')!.hasAttribute('inert')).toBe(true);
    const order = tabbables([drawer, banner]);
    expect(order.every((el) => drawer.contains(el) || banner.contains(el))).toBe(true);
    act(() => order[order.length - 1].focus());
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement).toBe(order[0]);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(order[order.length - 1]);
  });

  it('closes with Escape once a tree exists, and after Solve leaves the keyboard on the main button', async () => {
    const root = [{ playerAction: decisionNode(0, [{ action: A.CHECK, bet: 0 }], {}) }];
    let built = false;
    const { store } = renderApp({
      build_post_flop_tree: () => ((built = true), 1e6),
      get_hands_from_node: () => (built ? root : []),
      solve_post_flop: { solveId: 1 },
    });
    await waitFor(() => expect((screen.getByLabelText('Starting Pot') as HTMLInputElement).value).toBe('25'));
    const drawer = () => screen.getByRole('complementary', { hidden: true });
    // Before any tree Escape does nothing: the menu is the only screen there is.
    fireEvent.keyDown(screen.getByLabelText('Starting Pot'), { key: 'Escape' });
    expect(drawer().getAttribute('aria-hidden')).toBe('false');
    fireEvent.click(within(drawer()).getByRole('button', { name: 'Solve' }));
    await waitFor(() => expect(drawer().getAttribute('aria-hidden')).toBe('true'));
    await waitFor(() => expect(document.activeElement?.textContent).toBe('Stop'));
    expect(store.getState().solver.solvingMetadata.running).toBe(true);
    expect(document.querySelector('.browser-host')!.hasAttribute('inert')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'New' }));
    await waitFor(() => expect(drawer().getAttribute('aria-hidden')).toBe('false'));
    fireEvent.keyDown(screen.getByLabelText('Starting Pot'), { key: 'Escape' });
    expect(drawer().getAttribute('aria-hidden')).toBe('true');
  });
});
