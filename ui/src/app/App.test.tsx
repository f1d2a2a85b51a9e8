import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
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
