// The interface against the real engine in browser mode: build, solve, stop,
// walk the tree, lock hands, read errors and export. Needs build/bin/kestrune.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { JsGameNode, PlayerActionNode } from '../src/bridge/protocol';
import { isoHandByName } from '../src/cards/hands';
import { cellFigure } from '../src/features/browser/format';
import { defaultSpot, transformPostFlopStartingParams } from '../src/features/setup/spot';
import { launchChromium } from './browserLaunch';

const BINARY = join(__dirname, '..', '..', 'build', 'bin', 'kestrune');
const available = existsSync(BINARY);

let host: ChildProcess;
let url: URL;
let browser: Browser;

/** Starts browser mode on a free port and reads the address it prints. */
function startHost(): Promise<URL> {
  host = spawn(BINARY, ['--serve', '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: host.stdout! });
    lines.on('line', (line) => {
      const m = /Kestrune is serving at (http:\/\/\S+)/.exec(line);
      if (m) resolve(new URL(m[1]));
    });
    host.on('exit', (code) => reject(new Error(`kestrune exited with ${code} before serving`)));
  });
}

async function command<T>(name: string, args: object = {}): Promise<T> {
  const r = await fetch(new URL(`/api/command/${name}`, url), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Kestrune-Token': url.searchParams.get('token')! },
    body: JSON.stringify(args),
  });
  const body = (await r.json()) as { value?: T; error?: string };
  if (body.error) throw new Error(body.error);
  return body.value as T;
}

async function openPage(): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1600, height: 900 } });
  await page.goto(url.toString());
  return page;
}

describe.skipIf(!available)('against the engine in browser mode', () => {
  beforeAll(async () => {
    url = await startHost();
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    host?.kill('SIGTERM');
  });

  it('builds and solves the default river spot with live progress, and stop returns to Solve', async () => {
    const page = await openPage();
    await page.getByRole('button', { name: 'Solve', exact: true }).last().click();
    const exploitability = page.getByRole('group', { name: 'Exploitability' }).locator('output');
    await expect.poll(() => exploitability.textContent(), { timeout: 60_000 }).not.toBe('0.00% Of Pot');
    const main = page.locator('.main-solve-button');
    if ((await main.textContent()) === 'Stop') {
      await main.click();
      await expect.poll(() => main.textContent()).toMatch(/Stopping|Solve/);
    }
    await expect.poll(() => main.textContent(), { timeout: 30_000 }).toBe('Solve');

    // Grid figures equal the host's records.
    const [root] = await command<JsGameNode[]>('get_hands_from_node', { actions: [] });
    const record = (root as { playerAction: PlayerActionNode }).playerAction;
    await page.getByRole('combobox', { name: 'Display mode' }).selectOption({ label: 'EQ' });
    for (const name of ['AA', 'KQs', 'T9s']) {
      const rec = record.isomorphicRange[isoHandByName(name)!];
      const cell = page.getByRole('grid', { name: 'Hand matrix' }).getByRole('gridcell', { name, exact: true });
      const expected = rec.active ? `${name}${cellFigure(rec.equities.eq * 100)}%` : name;
      expect(await cell.textContent()).toBe(expected);
    }

    // Lock and reset a hand.
    const aa = page.getByRole('grid', { name: 'Hand matrix' }).getByRole('gridcell', { name: 'AA', exact: true });
    await aa.click();
    expect(await aa.getAttribute('aria-selected')).toBe('true');
    await page.getByRole('button', { name: 'Reset' }).click();
    expect(await aa.getAttribute('aria-selected')).toBe('false');

    // The CSV of the root matches the records.
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Export CSV' }).click();
    const file = readFileSync(await (await download).path(), 'utf8').trim().split('\r\n');
    const inRange = record.canonicalRange.filter((c) => c.strategies.length > 0);
    expect(file.length).toBe(inRange.length + 1);
    const [hand, weight, ...rest] = file[1].split(',');
    expect(hand).toMatch(/^[2-9TJQKA][cdsh][2-9TJQKA][cdsh]$/);
    expect(Number(weight)).toBeCloseTo(inRange[0].weight, 5);
    expect(Number(rest[rest.length - 3])).toBeCloseTo(inRange[0].equities.ev, 4);
    await page.close();
  });

  it('walks check, bet, call on a turn spot, deals a river card and refuses blocked ones', async () => {
    const page = await openPage();
    await page.getByRole('button', { name: 'Select Board' }).click();
    const selector = page.getByRole('dialog', { name: 'Select Board' });
    await selector.getByRole('button', { name: 'Clear' }).click();
    for (const c of ['Ah', 'Jh', 'Td', '8d']) await selector.getByRole('button', { name: c, exact: true }).click();
    await selector.getByRole('button', { name: 'Continue' }).click();
    await page.getByRole('button', { name: 'Build Tree Only' }).click();
    const strip = page.getByRole('region', { name: 'Line of play' });
    await strip.getByRole('button', { name: /^Check/ }).first().click();
    await strip.getByRole('group', { name: /Node 2/ }).getByRole('button', { name: /^Bet/ }).first().click();
    await strip.getByRole('group', { name: /Node 3/ }).getByRole('button', { name: /^Call/ }).click();
    const cardSelector = page.getByRole('dialog', { name: 'Select Card' });
    await expect.poll(() => cardSelector.isVisible()).toBe(true);
    for (const blocked of ['Ah', 'Jh', 'Td', '8d']) {
      expect(await cardSelector.getByRole('button', { name: blocked, exact: true }).isDisabled()).toBe(true);
    }
    await cardSelector.getByRole('button', { name: '2c', exact: true }).click();
    await cardSelector.getByRole('button', { name: 'Continue' }).click();
    await expect.poll(() => strip.getByRole('group', { name: 'River' }).getByRole('img', { name: '2c' }).isVisible()).toBe(true);
    await page.close();
  });

  it('a build the host refuses shows the tree-build error', async () => {
    const page = await openPage();
    await page.getByRole('button', { name: 'Close set-up menu' }).waitFor({ state: 'attached' }).catch(() => undefined);
    const bad = { ...transformPostFlopStartingParams(defaultSpot()), startingPot: 0 };
    expect(await command<number>('build_post_flop_tree', { payload: bad })).toBe(0);
    const dialog = page.getByRole('alertdialog', { name: 'Tree Build Error' });
    await expect.poll(() => dialog.isVisible()).toBe(true);
    expect(await dialog.textContent()).toContain('If the problem persists please contact support or email us at');
    await page.close();
  });
});
