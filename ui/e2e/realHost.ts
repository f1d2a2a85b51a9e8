// The real host for browser tests: `kestrune --serve --port 0` (KESTRUNE_BIN, or
// build/bin/kestrune), its commands sent directly, and fresh pages opened on it once start-up
// has shown the host's spot.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { hostSpotShown } from './hostSpot';

const BINARY = process.env.KESTRUNE_BIN ?? join(__dirname, '..', '..', 'build', 'bin', 'kestrune');
const URL_LINE = /Kestrune is serving at (http:\/\/\S+)/;

export interface RealHost {
  url: URL;
  /** Sends a command as the page would; rejects with the host's error text. */
  command<T>(name: string, args?: object): Promise<T>;
  /** A fresh page (its own context) with the event stream connected and the host's spot shown. */
  openPage(browser: Browser, options?: { width?: number; height?: number; language?: string }): Promise<Page>;
  stop(): void;
}

export function startRealHost(): Promise<RealHost> {
  return new Promise((resolveHost, reject) => {
    if (!existsSync(BINARY)) {
      reject(new Error(`${BINARY} does not exist: build the kestrune target first`));
      return;
    }
    const child: ChildProcess = spawn(BINARY, ['--serve', '--port', '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no address from kestrune --serve within 60 s:\n${out}`)), 60_000);
    child.on('exit', (code) => reject(new Error(`kestrune exited with ${code} before serving`)));
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const m = URL_LINE.exec(out);
      if (!m) return;
      clearTimeout(timer);
      const url = new URL(m[1]);
      const command = async <T>(name: string, args: object = {}): Promise<T> => {
        const r = await fetch(new URL(`/api/command/${name}`, url), {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Kestrune-Token': url.searchParams.get('token')! },
          body: JSON.stringify(args),
        });
        const body = (await r.json()) as { value?: T; error?: string };
        if (body.error) throw new Error(body.error);
        return body.value as T;
      };
      const openPage = async (browser: Browser, { width = 1600, height = 900, language }: { width?: number; height?: number; language?: string } = {}) => {
        const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
        const page = await context.newPage();
        page.setDefaultTimeout(60_000);
        page.on('pageerror', (e) => console.error('page error:', e.message));
        if (language) await page.addInitScript((lng) => localStorage.setItem('i18nextLng', lng), language);
        const eventStream = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/events' && r.ok());
        const hostSpot = hostSpotShown(page, 120_000, language !== undefined && language !== 'en');
        await page.goto(url.toString());
        await eventStream;
        await hostSpot();
        return page;
      };
      resolveHost({ url, command, openPage, stop: () => child.kill('SIGTERM') });
    });
  });
}
