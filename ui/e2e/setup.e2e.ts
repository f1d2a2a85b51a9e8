// The set-up menu in a real browser against browser mode with the real engine:
// starts `kestrune --serve --port 0`, reads the URL it prints, and drives Debian's
// chromium through playwright-core (which never downloads a browser of its own).
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { combosOfIsoHand, HAND_RANKING, NUM_COMBOS } from '../src/cards/hands';
import { formatRangeSummary } from '../src/cards/rangeText';
import { hostSpotShown } from './hostSpot';

const here = dirname(fileURLToPath(import.meta.url));
const BIN = process.env.KESTRUNE_BIN ?? resolve(here, '../../build/bin/kestrune');
const CHROMIUM = process.env.CHROMIUM_PATH ?? '/usr/bin/chromium';
const ARTIFACTS = resolve(here, '../e2e-artifacts');
const URL_LINE = /Kestrune is serving at (http:\/\/127\.0\.0\.1:\d+\/\?token=[A-Za-z0-9_-]+)/;

let server: ChildProcess;
let browser: Browser;
let appUrl: string;

function startServer(): Promise<string> {
  return new Promise((resolveUrl, reject) => {
    if (!existsSync(BIN)) {
      reject(new Error(`${BIN} does not exist: build the kestrune target first`));
      return;
    }
    server = spawn(BIN, ['--serve', '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const timer = setTimeout(() => reject(new Error(`no URL line from kestrune --serve within 60 s; output so far:\n${out}`)), 60_000);
    server.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const m = URL_LINE.exec(out);
      if (m) {
        clearTimeout(timer);
        resolveUrl(m[1]);
      }
    });
    server.stderr!.on('data', (chunk: Buffer) => (out += chunk.toString()));
    server.on('exit', (code) => reject(new Error(`kestrune --serve exited with ${code}:\n${out}`)));
  });
}

async function openApp(width = 1400, height = 900): Promise<Page> {
  const context = await browser.newContext({ viewport: { width, height } });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  const hostSpot = hostSpotShown(page);
  await page.goto(appUrl);
  await page.getByRole('complementary', { name: 'Game Set-Up' }).waitFor();
  await hostSpot();
  return page;
}

/** Types into a field as a user does: click (the caret moves to the end after 50 ms), select all, type. */
async function setField(page: Page, label: string, text: string) {
  const field = page.getByLabel(label, { exact: true });
  await field.click();
  await page.waitForTimeout(100);
  await field.press('Control+A');
  await field.pressSequentially(text);
  expect(await field.inputValue()).toBe(text);
}

beforeAll(async () => {
  appUrl = await startServer();
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  });
  mkdirSync(ARTIFACTS, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  server?.kill('SIGTERM');
});

describe('set-up menu in browser mode', () => {
  it('starts with the host\'s default spot', async () => {
    const page = await openApp();
    expect(await page.getByLabel('Smallest Stack').inputValue()).toBe('50');
    expect(await page.getByLabel('All-In Threshold %:').inputValue()).toBe('67');
    expect(await page.getByLabel('Merging Threshold %:').inputValue()).toBe('10');
    expect(await page.getByLabel('Target Exploitability %:').inputValue()).toBe('0.5');
    const board = page.getByRole('list', { name: 'Board Settings' }).getByRole('listitem');
    expect(await board.evaluateAll((items) => items.map((i) => i.getAttribute('aria-label')))).toEqual([
      'Board card 1: Ah', 'Board card 2: Jh', 'Board card 3: Td', 'Board card 4: 8d', 'Board card 5: Qh',
    ]);
    // The host's defaults are its top 45 % and 55 % (76 and 92 starting hands of the ranking),
    // not the interface's own 45 % / 65 %.
    const top = (n: number) => {
      const w = new Array<number>(NUM_COMBOS).fill(0);
      for (const h of HAND_RANKING.slice(0, n)) for (const c of combosOfIsoHand(h)) w[c] = 1;
      return formatRangeSummary(w);
    };
    expect(await page.getByLabel('Range: Out-Of-Position Settings', { exact: true }).textContent()).toBe(top(76));
    expect(await page.getByLabel('Range: In-Position Settings', { exact: true }).textContent()).toBe(top(92));
    await page.context().close();
  });

  it('estimates the memory of an edited spot', async () => {
    const page = await openApp();
    await setField(page, 'Starting Pot', '100');
    // A flop spot, so that the tree is large enough to show in gigabytes.
    await page.getByRole('button', { name: 'Select Board' }).click();
    const selector = page.getByRole('dialog', { name: 'Select Board' });
    await selector.getByRole('button', { name: 'Clear' }).click();
    for (const card of ['Ah', 'Jh', 'Td']) await selector.getByRole('button', { name: card }).click();
    await selector.getByRole('button', { name: 'Continue' }).click();
    const figures = page.locator('.memory-figures');
    // Nothing estimated yet: a dash, not a made-up 0.00 GB.
    expect(await figures.textContent()).toMatch(/^— \/ [1-9][\d.]*GB$/);
    const answer = page.waitForResponse((r) => r.url().includes('/api/command/estimate_post_flop_tree_size'), { timeout: 120_000 });
    await page.getByRole('button', { name: /Memory Usage/ }).click();
    const response = await answer;
    const request = JSON.parse(response.request().postData()!) as { payload: { startingPot: number; board: number[] } };
    expect(request.payload.startingPot).toBe(100);
    expect(request.payload.board).toEqual([52, 40, 34]);
    const bytes = ((await response.json()) as { value: number }).value;
    expect(bytes).toBeGreaterThan(0);
    await expect.poll(async () => (await figures.textContent())?.split(' / ')[0]).toBe(`${(bytes / 1024 ** 3).toFixed(2)}GB`);
    await page.context().close();
  });

  it('asks the host for less memory with compressed storage switched on by keyboard', async () => {
    const page = await openApp();
    const toggle = page.getByRole('switch', { name: 'Compressed storage' });
    expect(await toggle.isChecked()).toBe(false);
    const estimate = async () => {
      const answer = page.waitForResponse((r) => r.url().includes('/api/command/estimate_post_flop_tree_size'), { timeout: 120_000 });
      await page.getByRole('button', { name: /Memory Usage/ }).click();
      const response = await answer;
      const request = JSON.parse(response.request().postData()!) as { payload: { compressedStorage: boolean } };
      const bytes = ((await response.json()) as { value: number }).value;
      expect(bytes).toBeGreaterThan(0);
      return { sent: request.payload.compressedStorage, bytes };
    };
    const plain = await estimate();
    expect(plain.sent).toBe(false);
    await toggle.focus();
    await page.keyboard.press('Space');
    expect(await toggle.isChecked()).toBe(true);
    // The help text shows while the switch has the keyboard's focus.
    await expect.poll(() => page.getByRole('tooltip').isVisible()).toBe(true);
    await page.screenshot({ path: resolve(ARTIFACTS, 'setup-compressed-help.png') });
    const compressed = await estimate();
    expect(compressed.sent).toBe(true);
    expect(compressed.bytes).toBeLessThan(plain.bytes);
    await page.context().close();
  });

  it('shows the exact alert for invalid input', async () => {
    const page = await openApp();
    await setField(page, 'Rake %:', '101');
    await page.getByRole('button', { name: 'Select Board' }).click();
    const selector = page.getByRole('dialog', { name: 'Select Board' });
    await selector.getByRole('button', { name: 'Clear' }).click();
    await selector.getByRole('button', { name: '2c' }).click();
    await selector.getByRole('button', { name: 'Continue' }).click();
    await page.getByRole('complementary', { name: 'Game Set-Up' }).getByRole('button', { name: 'Solve' }).click();
    const alert = page.getByRole('alertdialog');
    expect(await alert.locator('.dialog-message').textContent()).toBe(
      'Please fix the following issues:\n\n' +
        '• Rake - Must be between 0 and 100. 0 turns rake off.\n' +
        '• Board - You must select a minimum of 3 cards for the board.',
    );
    await alert.getByRole('button', { name: 'Ok' }).click();
    await page.context().close();
  });

  it('paints the grid from pasted range text', async () => {
    const page = await openApp();
    await page.getByRole('button', { name: 'Select Range: Out-Of-Position Settings' }).click();
    const editor = page.getByRole('dialog');
    await editor.getByLabel('Range text').fill('AA,KK:0.5,AKs,T9s-T6s,AhKd:0.25');
    await editor.getByRole('button', { name: 'Apply' }).click();
    for (const name of ['AA 100%', 'KK 50%', 'AKs 100%', 'T8s 100%', 'T6s 100%', 'AKo 2%', 'QQ 0%', 'T5s 0%']) {
      expect(await editor.getByRole('gridcell', { name, exact: true }).count(), name).toBe(1);
    }
    await editor.getByRole('button', { name: 'Continue' }).click();
    expect(await page.getByLabel('Range: Out-Of-Position Settings', { exact: true }).textContent()).toBe('KK:0.5, AA, AhKd:0.25, AKs, T6s-T9s');
    await page.context().close();
  });

  it('switches to German and to Arabic, right to left, and back to Auto', async () => {
    const page = await openApp();
    await page.getByRole('button', { name: /^Language:/ }).click();
    await page.getByRole('option', { name: 'Deutsch' }).click();
    await page.getByRole('heading', { name: 'Spiel-Setup' }).waitFor();
    expect(await page.getByRole('button', { name: 'Nur Baum erstellen' }).count()).toBe(1);
    expect(await page.evaluate(() => localStorage.getItem('i18nextLng'))).toBe('de');
    await page.getByRole('button', { name: /^Sprache:/ }).click();
    await page.getByRole('option', { name: 'العربية' }).click();
    await page.getByRole('heading', { name: 'إعداد اللعبة' }).waitFor();
    expect(await page.evaluate(() => document.documentElement.dir)).toBe('rtl');
    await page.screenshot({ path: resolve(ARTIFACTS, 'setup-arabic.png') });
    await page.getByRole('switch', { name: 'تخزين مضغوط' }).focus();
    await page.getByRole('tooltip').waitFor();
    await page.screenshot({ path: resolve(ARTIFACTS, 'setup-arabic-compressed-help.png') });
    await page.getByRole('button', { name: /^اللغة:/ }).click();
    await page.getByRole('option', { name: 'تلقائي' }).click();
    await page.getByRole('heading', { name: 'Game Set-Up' }).waitFor();
    expect(await page.evaluate(() => [localStorage.getItem('i18nextLng'), document.documentElement.dir])).toEqual([null, 'ltr']);
    await page.context().close();
  });

  it('builds the spot, closes the menu, then solves it with the title bar showing the solve until the host reports its end', async () => {
    const page = await openApp();
    const menu = page.getByRole('complementary', { name: 'Game Set-Up', includeHidden: true });
    await page.getByRole('button', { name: 'Build Tree Only' }).click();
    await expect.poll(() => menu.getAttribute('aria-hidden'), { timeout: 120_000 }).toBe('true');
    expect(await page.getByRole('banner').getByRole('status', { name: 'Solving' }).count()).toBe(0);
    await page.context().close();

    // A fresh page sees the built tree (nodes arrive), so its menu can be closed; Solve from there.
    const second = await openApp();
    await second.getByRole('button', { name: 'Close set-up menu' }).waitFor({ timeout: 30_000 });
    // A river spot can solve between two looks, so the page itself records whether the title
    // bar's spinner ever appeared; the solve then ends by itself at the spot's target. (Stopping
    // a solve is the solve tests' part.)
    await second.evaluate(() => {
      const w = window as unknown as { sawSpinner: boolean };
      w.sawSpinner = false;
      const look = () => {
        if (document.querySelector('header [role="status"][aria-label="Solving"], [role="banner"] [role="status"][aria-label="Solving"]')) w.sawSpinner = true;
      };
      new MutationObserver(look).observe(document.body, { childList: true, subtree: true });
    });
    await second.getByRole('complementary', { name: 'Game Set-Up' }).getByRole('button', { name: 'Solve' }).click();
    const spinner = second.getByRole('banner').getByRole('status', { name: 'Solving' });
    await expect
      .poll(() => second.evaluate(() => (window as unknown as { sawSpinner: boolean }).sawSpinner), { timeout: 120_000 })
      .toBe(true);
    await spinner.waitFor({ state: 'detached', timeout: 300_000 });
    await expect.poll(() => second.locator('.main-solve-button').textContent(), { timeout: 60_000 }).toBe('Solve');
    await second.context().close();
  }, 600_000);

  it('suppresses the reload keys and the context menu', async () => {
    const page = await openApp();
    // Headless chromium ignores reload accelerators, so check what the page does with the events.
    const prevented = await page.evaluate(() => {
      const fire = (e: Event) => {
        document.body.dispatchEvent(e);
        return e.defaultPrevented;
      };
      const key = (init: KeyboardEventInit) => fire(new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true }));
      return [
        key({ key: 'F5' }), key({ key: 'r', ctrlKey: true }), key({ key: 'r', metaKey: true }), key({ key: 'r' }),
        fire(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })),
      ];
    });
    expect(prevented).toEqual([true, true, true, false, true]);
    await page.context().close();
  });

  it('shows only the notice below 475 pixels of height', async () => {
    const page = await openApp(1400, 900);
    await page.setViewportSize({ width: 1400, height: 474 });
    await page.getByText('Your device height is too small!').waitFor();
    expect(await page.getByRole('complementary', { name: 'Game Set-Up' }).count()).toBe(0);
    await page.setViewportSize({ width: 1400, height: 475 });
    await page.getByRole('complementary', { name: 'Game Set-Up' }).waitFor();
    await page.context().close();
  });

  it.each([
    ['wide', 1400, 900],
    ['narrow', 760, 1000],
  ])('takes a screenshot of the %s layout', async (name, width, height) => {
    const page = await openApp(width, height);
    expect(await page.locator(`.app-root.layout-${name}`).count()).toBe(1);
    await page.screenshot({ path: resolve(ARTIFACTS, `setup-${name}.png`), fullPage: true });
    await page.getByRole('button', { name: 'Select Range: In-Position Settings' }).click();
    await page.screenshot({ path: resolve(ARTIFACTS, `range-editor-${name}.png`) });
    await page.context().close();
  });
});
