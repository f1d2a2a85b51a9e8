// Keeps the keyboard inside an open panel: Tab and Shift+Tab cycle through the panel's
// controls (and any other regions given, in order), and the panel takes the focus when
// it opens and gives it back when it closes.
import { useEffect, type RefObject } from 'react';

const FOCUSABLE = [
  'a[href]', 'button:not([disabled])', 'input:not([disabled]):not([type="hidden"])', 'select:not([disabled])',
  'textarea:not([disabled])', '[tabindex]:not([tabindex="-1"])',
].join(', ');

/** The controls of `containers` that Tab reaches, in order. */
export function tabbables(containers: readonly (HTMLElement | null)[]): HTMLElement[] {
  const out: HTMLElement[] = [];
  for (const c of containers) {
    if (!c) continue;
    for (const el of c.querySelectorAll<HTMLElement>(FOCUSABLE)) {
      if (el.closest('[inert]') || el.hidden || el.getAttribute('aria-hidden') === 'true') continue;
      out.push(el);
    }
  }
  return out;
}

/**
 * While `active`, Tab and Shift+Tab wrap around the controls of `regions` (the first is the
 * panel itself); on activation the focus moves to `initial` (or the panel's first control)
 * unless it is in the panel already, and on deactivation it returns to where it was
 * before, when that is still on the page.
 * A change of `panelKey` counts as a new panel (the next of a queue of boxes).
 */
export function useFocusTrap(
  active: boolean,
  regions: readonly RefObject<HTMLElement | null>[],
  initial?: RefObject<HTMLElement | null>,
  panelKey?: unknown,
): void {
  useEffect(() => {
    if (!active) return;
    const before = document.activeElement as HTMLElement | null;
    const panel = regions[0]?.current;
    // Focus already inside (given back by a panel opened over this one) stays where it is.
    if (!panel?.contains(before)) {
      const first = initial?.current ?? tabbables([panel ?? null])[0] ?? panel;
      first?.focus({ preventScroll: true });
    }
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== 'Tab') return;
      const list = tabbables(regions.map((r) => r.current));
      if (list.length === 0) return;
      const at = list.indexOf(document.activeElement as HTMLElement);
      if (at < 0) {
        e.preventDefault();
        list[e.shiftKey ? list.length - 1 : 0].focus();
      } else if (!e.shiftKey && at === list.length - 1) {
        e.preventDefault();
        list[0].focus();
      } else if (e.shiftKey && at === 0) {
        e.preventDefault();
        list[list.length - 1].focus();
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      if (before && before !== document.body && before.isConnected && !before.closest('[inert]')) before.focus({ preventScroll: true });
    };
    // The regions are refs: their elements are read when needed.
  }, [active, panelKey]);
}
