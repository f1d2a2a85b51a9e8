// The interface against the real engine in browser mode: build, solve, stop,
// walk the tree, lock hands, read errors and export. Starts `kestrune --serve
// --port 0` (KESTRUNE_BIN, or build/bin/kestrune) and drives Debian's chromium.
// Every wait is generous: the machine running these is often busy.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { JsGameNode, PlayerActionNode } from '../src/bridge/protocol';
import { isoHandByName } from '../src/cards/hands';
import { cellFigure, percent1 } from '../src/features/browser/format';
import { defaultSpot, transformPostFlopStartingParams } from '../src/features/setup/spot';
import { launchChromium } from './browserLaunch';
import { hostSpotShown } from './hostSpot';

const BINARY = process.env.KESTRUNE_BIN ?? join(__dirname, '..', '..', 'build', 'bin', 'kestrune');
const SHOTS = resolve(__dirname, '..', 'screenshots');
const SLOW = { timeout: 120_000, interval: 250 };
const CLOSE_MENU = 'Close set-up menu';
const URL_LINE = /Kestrune is serving at (http:\/\/\S+)/;

let host: ChildProcess;
let url: URL;
let browser: Browser;

/** Starts browser mode on a free port and reads the address it prints. */
function startHost(): Promise<URL> {
  return new Promise((resolveUrl, reject) => {
    if (!existsSync(BINARY)) {
      reject(new Error(`${BINARY} does not exist: build the kestrune target first`));
      return;
    }
    host = spawn(BINARY, ['--serve', '--port', '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no address from kestrune --serve within 60 s:\n${out}`)), 60_000);
    host.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const m = URL_LINE.exec(out);
      if (m) {
        clearTimeout(timer);
        resolveUrl(new URL(m[1]));
      }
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

/** A fresh page, once start-up has put the host's spot into the set-up menu. */
async function openPage(width = 1600, height = 900): Promise<Page> {
  const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
  const page = await context.newPage();
  page.setDefaultTimeout(60_000);
  page.on('pageerror', (e) => console.error('page error:', e.message));
  // The host tells a page of what happens only once its event stream is open; a test that then
  // drives the host directly must not race the page's connection.
  const eventStream = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/events' && r.ok());
  const hostSpot = hostSpotShown(page);
  await page.goto(url.toString());
  await eventStream;
  await hostSpot();
  return page;
}

/** Types into a set-up field as a user does. */
async function setField(page: Page, label: string, text: string) {
  const field = page.getByLabel(label, { exact: true });
  await field.click();
  await page.waitForTimeout(100);
  await field.press('Control+A');
  await field.pressSequentially(text);
  expect(await field.inputValue()).toBe(text);
}

async function chooseBoard(page: Page, cards: string[]) {
  await page.getByRole('button', { name: 'Select Board' }).click();
  const selector = page.getByRole('dialog', { name: 'Select Board' });
  await selector.getByRole('button', { name: 'Clear' }).click();
  for (const c of cards) await selector.getByRole('button', { name: c, exact: true }).click();
  await selector.getByRole('button', { name: 'Continue' }).click();
}

const pill = (page: Page, name: string) => page.getByRole('group', { name }).locator('output');
/** The exploitability pill as a number (percent of the pot). */
const exploitability = async (page: Page) => Number.parseFloat((await pill(page, 'Exploitability').textContent()) ?? 'NaN');
const mainButton = (page: Page) => page.locator('.main-solve-button');
const hostNodes = () => command<JsGameNode[]>('get_hands_from_node', { actions: [] });

describe('against the engine in browser mode', () => {
  beforeAll(async () => {
    mkdirSync(SHOTS, { recursive: true });
    url = await startHost();
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    host?.kill('SIGTERM');
  });

  it('builds and solves the default river spot, shows the host records, locks a hand and exports the root', async () => {
    const page = await openPage();
    const solveCall = page.waitForResponse((r) => r.url().includes('/api/command/solve_post_flop'), { timeout: 120_000 });
    await page.getByRole('complementary', { name: 'Game Set-Up' }).getByRole('button', { name: 'Solve' }).click();
    await solveCall;
    // A river spot solves in moments: wait for the end the host reports.
    await expect.poll(() => mainButton(page).textContent(), SLOW).toBe('Solve');
    await expect.poll(() => page.getByRole('status', { name: 'Solving' }).count(), SLOW).toBe(0);
    const reached = await exploitability(page);
    expect(reached).toBeGreaterThan(0);
    expect(reached).toBeLessThanOrEqual(5);

    // The root's strategy shown is the host's solved one, not the uniform split fetched before
    // or during the solve.
    const [root] = await hostNodes();
    const record = (root as { playerAction: PlayerActionNode }).playerAction;
    const hostSplit = record.strategies.map((x) => percent1(x.weight));
    expect(new Set(hostSplit).size).toBeGreaterThan(1);
    const actionsPanel = page.getByRole('region', { name: 'Actions', exact: true });
    await expect.poll(() => actionsPanel.locator('.action-card-freq').allTextContents(), SLOW).toEqual(hostSplit);

    // Grid figures equal the host's records.
    const grid = page.getByRole('grid', { name: 'Hand matrix' });
    await page.getByRole('combobox', { name: 'Display mode' }).selectOption({ label: 'EQ' });
    for (const name of ['AA', 'KQs', 'T9s', '72o']) {
      const rec = record.isomorphicRange[isoHandByName(name)!];
      const expected = rec.active ? `${name}${cellFigure(rec.equities.eq * 100, 'percent')}%` : name;
      await expect.poll(() => grid.getByRole('gridcell', { name, exact: true }).textContent(), SLOW).toBe(expected);
    }
    await page.getByRole('combobox', { name: 'Display mode' }).selectOption({ label: 'Strategy' });

    // Lock and reset a hand.
    const aa = grid.getByRole('gridcell', { name: 'AA', exact: true });
    await aa.click();
    await expect.poll(() => aa.getAttribute('aria-selected')).toBe('true');
    await page.getByRole('button', { name: 'Reset' }).click();
    await expect.poll(() => aa.getAttribute('aria-selected')).toBe('false');

    // The CSV of the root matches the records: one export, the page holds the solved tree.
    const inRange = record.canonicalRange.filter((c) => c.strategies.length > 0);
    const download = page.waitForEvent('download', { timeout: 60_000 });
    await page.getByRole('button', { name: 'Export CSV' }).click();
    const file = readFileSync(await (await download).path(), 'utf8').trim().split('\r\n');
    expect(file.length).toBe(inRange.length + 1);
    const [hand, weight, ...rest] = file[1].split(',');
    expect(hand).toMatch(/^[2-9TJQKA][cdsh][2-9TJQKA][cdsh]$/);
    expect(Number(weight)).toBeCloseTo(inRange[0].weight, 5);
    expect(Number(rest[rest.length - 3])).toBeCloseTo(inRange[0].equities.ev, 4);

    // Photographs of the solved spot for review, wide then narrow.
    await page.screenshot({ path: join(SHOTS, 'real-wide-strategy.png') });
    await page.getByRole('tab', { name: 'Equities' }).click();
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(SHOTS, 'real-wide-equities.png') });
    await page.getByRole('tab', { name: 'Ranges' }).click();
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(SHOTS, 'real-wide-ranges.png') });
    await page.getByRole('tab', { name: 'Hands', exact: true }).click();
    await page.setViewportSize({ width: 800, height: 1000 });
    await page.getByRole('button', { name: 'Line of play' }).waitFor();
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(SHOTS, 'real-narrow-strategy.png'), fullPage: true });
    await page.getByRole('tab', { name: 'Made Hands' }).click();
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(SHOTS, 'real-narrow-made-hands.png'), fullPage: true });
    await page.context().close();
  });

  it('shows a turn solve progressing, and Stop passes through Stopping back to Solve', async () => {
    const page = await openPage();
    await chooseBoard(page, ['Ah', 'Jh', 'Td', '8d']);
    // A solve that surely runs until Stop, so that there is time to watch and stop it: solving again
    // a tree solved to its target (a first solve can end on its own just before Stop is pressed,
    // on a fast machine, and the press then starts another).
    await setField(page, 'Target Exploitability %:', '0.5');
    await page.getByRole('complementary', { name: 'Game Set-Up' }).getByRole('button', { name: 'Solve' }).click();
    await expect.poll(() => page.locator('.setup-drawer').getAttribute('aria-hidden'), SLOW).toBe('true');
    await expect.poll(() => mainButton(page).textContent(), SLOW).toBe('Solve');
    await mainButton(page).click();
    await expect.poll(() => mainButton(page).textContent(), SLOW).toBe('Stop');
    expect(await page.getByRole('status', { name: 'Solving' }).count()).toBe(1);
    await expect.poll(() => pill(page, 'Elapsed').textContent(), SLOW).not.toBe('0 Secs');
    await expect.poll(() => pill(page, 'Time Left').textContent(), SLOW).not.toBe('0 Secs');
    // A measured figure, not the dash of "not measured yet"; a small turn spot solved on many
    // cores may already read 0.00 %.
    await expect.poll(async () => {
      const x = await exploitability(page);
      return Number.isFinite(x) && x >= 0 && x < 100;
    }, SLOW).toBe(true);
    await mainButton(page).click();
    await expect.poll(() => mainButton(page).textContent(), SLOW).toMatch(/^(Stopping|Solve)$/);
    await expect.poll(() => mainButton(page).textContent(), SLOW).toBe('Solve');
    await expect.poll(() => page.getByRole('status', { name: 'Solving' }).count(), SLOW).toBe(0);
    // The stopped solve's strategies stay browsable.
    const [root] = await hostNodes();
    expect('playerAction' in root).toBe(true);
    const aa = page.getByRole('grid', { name: 'Hand matrix' }).getByRole('gridcell', { name: 'AA', exact: true });
    expect(await aa.getAttribute('aria-disabled')).toBe('false');
    await page.context().close();
  });

  it('walks check, bet, call on a turn spot, deals a river card and refuses blocked ones', async () => {
    const page = await openPage();
    await chooseBoard(page, ['Ah', 'Jh', 'Td', '8d']);
    await page.getByRole('button', { name: 'Build Tree Only' }).click();
    const strip = page.getByRole('region', { name: 'Line of play' });
    await strip.getByRole('group', { name: /Node 1/ }).getByRole('button', { name: /^Check/ }).click();
    await strip.getByRole('group', { name: /Node 2/ }).getByRole('button', { name: /^Bet/ }).first().click();
    await strip.getByRole('group', { name: /Node 3/ }).getByRole('button', { name: /^Call/ }).click();
    const cardSelector = page.getByRole('dialog', { name: 'Select Card' });
    await expect.poll(() => cardSelector.isVisible(), SLOW).toBe(true);
    for (const blocked of ['Ah', 'Jh', 'Td', '8d']) {
      expect(await cardSelector.getByRole('button', { name: blocked, exact: true }).isDisabled()).toBe(true);
    }
    await cardSelector.getByRole('button', { name: '2c', exact: true }).click();
    await cardSelector.getByRole('button', { name: 'Continue' }).click();
    await expect.poll(() => strip.getByRole('group', { name: 'River' }).getByRole('img', { name: '2c' }).isVisible(), SLOW).toBe(true);
    // The river decision follows the dealt card.
    await expect.poll(() => strip.getByRole('group', { name: /Node 5/ }).isVisible(), SLOW).toBe(true);
    expect(await cardSelector.count()).toBe(0);
    await page.getByRole('tab', { name: 'Ranges' }).click();
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(SHOTS, 'real-wide-river-line-ranges.png') });
    await page.setViewportSize({ width: 800, height: 1000 });
    const pills = page.getByRole('button', { name: 'Line of play' });
    expect(await pills.locator('.node-pill').allTextContents()).toEqual([
      expect.stringMatching(/^OOPCheck/), expect.stringMatching(/^IPBet 14/), expect.stringMatching(/^OOPCall/), expect.stringMatching(/^River2cPot /),
      expect.stringMatching(/^OOPTo ActStack 36$/),
    ]);
    await pills.click();
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(SHOTS, 'real-narrow-river-line.png') });
    await page.context().close();
  });

  it('saves a solve as a download and opens that file again, asking first when the solve changed', async () => {
    const page = await openPage();
    // Earlier tests leave the host on a turn spot: a river solves in moments.
    await chooseBoard(page, ['Ah', 'Jh', 'Td', '8d', 'Qh']);
    await page.getByRole('complementary', { name: 'Game Set-Up' }).getByRole('button', { name: 'Solve' }).click();
    await expect.poll(() => mainButton(page).textContent(), SLOW).toBe('Solve');
    await expect.poll(() => page.getByRole('status', { name: 'Solving' }).count(), SLOW).toBe(0);
    const panel = page.getByRole('region', { name: 'Game information' });
    const banner = page.getByRole('banner');
    await expect.poll(() => banner.getByRole('img', { name: 'Unsaved changes' }).count(), SLOW).toBe(1);
    await page.screenshot({ path: join(SHOTS, 'solution-panel.png') });

    // Save: the kind is asked, the file arrives as a download.
    await panel.getByRole('button', { name: 'Save' }).click();
    const dialog = page.getByRole('dialog', { name: 'Save Solution' });
    await dialog.getByRole('radio', { name: /Browse/ }).check();
    await page.screenshot({ path: join(SHOTS, 'solution-save-dialog.png') });
    const downloaded = page.waitForEvent('download', { timeout: 120_000 });
    await dialog.getByRole('button', { name: 'Save' }).click();
    const download = await downloaded;
    expect(download.suggestedFilename()).toBe('AhJhTd8dQh-browse.kestrune');
    const file = readFileSync(await download.path());
    expect(file.subarray(0, 8)).toEqual(Buffer.from('\x89KSTRN\r\n', 'latin1'));
    // A browse copy is a copy: the tree in memory keeps its (lack of a) name and stays unsaved.
    await expect.poll(() => page.locator('.full-overlay').count(), SLOW).toBe(0);
    expect(await banner.textContent()).not.toContain('AhJhTd8dQh-browse.kestrune');
    expect(await banner.getByRole('img', { name: 'Unsaved changes' }).count()).toBe(1);
    expect(await page.title()).toBe('Kestrune •');
    const saved = join(SHOTS, download.suggestedFilename());
    await download.saveAs(saved);

    // Another solve changes the tree (a different spot): Open now asks before discarding it.
    await page.getByRole('button', { name: 'New' }).first().click();
    await setField(page, 'Starting Pot', '40');
    await page.getByRole('complementary', { name: 'Game Set-Up' }).getByRole('button', { name: 'Solve' }).click();
    // Only a browse copy was saved: building over the solve asks first.
    const discard = page.getByRole('alertdialog', { name: 'Kestrune' });
    await expect.poll(() => discard.textContent(), SLOW).toContain('Build a new tree anyway?');
    await discard.getByRole('button', { name: 'Ok' }).click();
    await expect.poll(() => page.locator('.setup-drawer').getAttribute('aria-hidden'), SLOW).toBe('true');
    await expect.poll(() => mainButton(page).textContent(), SLOW).toBe('Solve');
    await expect.poll(() => banner.getByRole('img', { name: 'Unsaved changes' }).count(), SLOW).toBe(1);
    expect(await banner.textContent()).not.toContain('kestrune');
    await panel.getByRole('button', { name: 'Open' }).click();
    const confirm = page.getByRole('alertdialog', { name: 'Kestrune' });
    await expect.poll(() => confirm.isVisible(), SLOW).toBe(true);
    expect(await confirm.textContent()).toContain('has not been saved and will be discarded');
    await page.screenshot({ path: join(SHOTS, 'solution-discard-confirm.png') });
    const chooser = page.waitForEvent('filechooser');
    await confirm.getByRole('button', { name: 'Ok' }).click();
    await (await chooser).setFiles(saved);

    // The file's tree: its name in the title, its spot in the store, its root in the browser.
    await expect.poll(() => banner.textContent(), SLOW).toContain('— AhJhTd8dQh-browse.kestrune');
    expect(await banner.getByRole('img', { name: 'Unsaved changes' }).count()).toBe(0);
    const spot = await command<{ startingPot: number }>('get_starting_params');
    expect(spot.startingPot).toBe(25);
    await page.getByRole('button', { name: 'New' }).first().click();
    await expect.poll(() => page.getByLabel('Starting Pot', { exact: true }).inputValue(), SLOW).toBe('25');
    await page.getByRole('button', { name: CLOSE_MENU }).click();
    const [root] = await hostNodes();
    const record = (root as { playerAction: PlayerActionNode }).playerAction;
    const grid = page.getByRole('grid', { name: 'Hand matrix' });
    await page.getByRole('combobox', { name: 'Display mode' }).selectOption({ label: 'EQ' });
    for (const name of ['AA', 'KQs', '72o']) {
      const rec = record.isomorphicRange[isoHandByName(name)!];
      const expected = rec.active ? `${name}${cellFigure(rec.equities.eq * 100, 'percent')}%` : name;
      await expect.poll(() => grid.getByRole('gridcell', { name, exact: true }).textContent(), SLOW).toBe(expected);
    }
    await page.getByRole('combobox', { name: 'Display mode' }).selectOption({ label: 'Strategy' });
    // Read only: a browse file cannot be solved further.
    expect(await mainButton(page).isDisabled()).toBe(true);
    await page.screenshot({ path: join(SHOTS, 'solution-opened.png') });
    // Save, Open and the main button fit in the panel, in a tall and in a short window.
    for (const [height, shot] of [[900, ''], [540, 'solution-panel-short.png']] as const) {
      await page.setViewportSize({ width: 1200, height });
      await page.waitForTimeout(300);
      const box = (await panel.boundingBox())!;
      for (const control of [panel.getByRole('button', { name: 'Save' }), panel.getByRole('button', { name: 'Open' }), mainButton(page)]) {
        const b = (await control.boundingBox())!;
        expect(b.y + b.height, `${height}: ${await control.textContent()}`).toBeLessThanOrEqual(box.y + box.height);
        expect(b.x + b.width).toBeLessThanOrEqual(box.x + box.width);
      }
      if (shot) await page.screenshot({ path: join(SHOTS, shot) });
    }
    await page.context().close();
  });

  it('a build the host refuses shows the tree-build error', async () => {
    const page = await openPage();
    const bad = { ...transformPostFlopStartingParams(defaultSpot()), startingPot: 0 };
    // The host answers 0, or (numbering its solves) a command error: either way the events follow.
    expect(await command<number>('build_post_flop_tree', { payload: bad }).catch(() => 0)).toBe(0);
    const dialog = page.getByRole('alertdialog', { name: 'Tree Build Error' });
    await expect.poll(() => dialog.isVisible(), SLOW).toBe(true);
    expect(await dialog.textContent()).toContain('If the problem persists please contact support or email us at');
    await page.context().close();
  });

  it('a build the page sends and the host refuses shows one message, not two', async () => {
    const page = await openPage();
    await page.evaluate(() => {
      const w = window as unknown as { boxes: string[] };
      w.boxes = [];
      new MutationObserver(() => {
        for (const box of document.querySelectorAll('[role="alertdialog"]')) {
          const id = box.getAttribute('aria-labelledby') ?? '';
          if (!w.boxes.includes(id)) w.boxes.push(id);
        }
      }).observe(document.body, { childList: true, subtree: true });
    });
    // The page only sends spots it has checked: change one on its way to the host.
    await page.route('**/api/command/build_post_flop_tree', (route) => {
      const body = JSON.parse(route.request().postData()!) as { payload: { startingPot: number } };
      body.payload.startingPot = 0;
      return route.continue({ postData: JSON.stringify(body) });
    });
    await page.getByRole('button', { name: 'Build Tree Only' }).click();
    const dialog = page.getByRole('alertdialog', { name: 'Tree Build Error' });
    await expect.poll(() => dialog.isVisible(), SLOW).toBe(true);
    await dialog.getByRole('button', { name: 'Ok' }).click();
    // Another failure's box, sent after the build's events on the same stream, shows that any
    // late event of the build has been handled by the time it appears.
    const badEstimate = { ...transformPostFlopStartingParams(defaultSpot()), startingPot: 0 };
    await command('estimate_post_flop_tree_size', { payload: badEstimate }).catch(() => 0);
    await expect.poll(() => page.getByRole('alertdialog', { name: 'Tree Size Estimation Error' }).isVisible(), SLOW).toBe(true);
    expect(await page.evaluate(() => (window as unknown as { boxes: string[] }).boxes.length)).toBe(2);
    await page.context().close();
  });
});
