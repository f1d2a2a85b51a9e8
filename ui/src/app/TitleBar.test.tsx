import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { renderApp } from '../testing/renderApp';
import { solverActions } from './solverSlice';

const titleBar = () => screen.getByRole('banner');
const buttonNames = () => within(titleBar()).getAllByRole('button').map((b) => b.getAttribute('aria-label') ?? b.textContent);

describe('title bar', () => {
  it.each([
    ['macos', ['Close', 'Minimize', 'Maximize', 'Open Report', 'Language: English', 'Help']],
    ['linux', ['Open Report', 'Language: English', 'Help', 'Minimize', 'Maximize', 'Close']],
    ['windows', ['Open Report', 'Language: English', 'Help', 'Minimize', 'Maximize', 'Close']],
    ['web', ['Open Report', 'Language: English', 'Help']],
  ])('on %s shows the window buttons in the platform\'s places', async (os, names) => {
    renderApp({ platform_os: os as never }, 'desktop');
    await waitFor(() => expect(buttonNames()).toEqual(names));
  });

  it('sends the window operations and opens the documentation from Help', async () => {
    const { bridge } = renderApp({ platform_os: 'linux' }, 'desktop');
    await waitFor(() => expect(buttonNames()).toContain('Close'));
    for (const name of ['Minimize', 'Maximize', 'Close', 'Help']) fireEvent.click(within(titleBar()).getByRole('button', { name }));
    fireEvent.mouseDown(titleBar(), { button: 0 });
    await waitFor(() => expect(bridge.commandNames()).toContain('platform_window_start_dragging'));
    expect(bridge.commandNames().filter((c) => c.startsWith('platform_window') || c === 'platform_open_url')).toEqual([
      'platform_window_minimize', 'platform_window_toggle_maximize', 'platform_window_close', 'platform_open_url',
      'platform_window_start_dragging',
    ]);
  });

  it('turns to the solving colour with a spinner while a solve runs', async () => {
    const { store } = renderApp();
    expect(titleBar().className).not.toContain('title-bar-solving');
    act(() => {
      store.dispatch(solverActions.setSolvingMetadata({ ...store.getState().solver.solvingMetadata, exitFlag: false, running: true }));
    });
    expect(titleBar().className).toContain('title-bar-solving');
    expect(within(titleBar()).getByRole('status', { name: 'Solving' })).toBeTruthy();
  });
});

describe('language selector', () => {
  it('lists Auto first, then every language, switches at once and closes on a press outside', async () => {
    renderApp();
    fireEvent.click(screen.getByRole('button', { name: 'Language: English' }));
    const options = within(screen.getByRole('listbox')).getAllByRole('option').map((o) => o.textContent);
    expect(options).toEqual([
      'Auto', 'English', 'العربية', '中文', 'Nederlands', 'Français', 'Deutsch', 'हिन्दी', 'Italiano', '日本語', '한국어',
      'Polski', 'Português', 'Русский', 'Español', 'Svenska', 'Türkçe',
    ]);
    fireEvent.click(screen.getByRole('option', { name: 'Français' }));
    await screen.findByRole('heading', { name: 'Configuration de la partie' });
    expect(localStorage.getItem('i18nextLng')).toBe('fr');
    fireEvent.click(screen.getByRole('button', { name: 'Langue: Français' }));
    expect(screen.getByRole('listbox')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('listbox')).toBeNull();
    localStorage.clear();
  });
});
