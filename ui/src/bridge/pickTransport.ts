import { BrowserTransport, browserToken } from './browser';
import { DesktopTransport, desktopHandler } from './desktop';
import { NoHostTransport } from './noHost';
import type { Transport } from './transport';

/**
 * Chooses the transport once, at load: the desktop window when its message
 * handler exists, browser mode when the page was opened with a session token,
 * otherwise no host at all.
 */
export function pickTransport(win: Window = window): Transport {
  const handler = desktopHandler(win);
  if (handler) return new DesktopTransport(handler, win);
  const token = browserToken(win.location, win.sessionStorage, win.history);
  if (token) return new BrowserTransport(token);
  return new NoHostTransport();
}
