// Every screen in the wide, narrow and phone layouts, in English and in Arabic, photographed
// for review with the stand-in host of fakeHost.ts; and every language's texts checked to fit.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { LANGUAGES } from '../src/i18n/languages';
import { launchChromium } from './browserLaunch';
import { ORIGIN, routeFakeHost, type FakeHostOptions } from './fakeHost';

const SHOTS = join(__dirname, '..', 'e2e-artifacts');
let browser: Browser;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  browser = await launchChromium();
});
afterAll(async () => browser?.close());

async function open(width: number, height: number, language = 'en', options: FakeHostOptions = {}): Promise<Page> {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.addInitScript((lng) => localStorage.setItem('i18nextLng', lng), language);
  await routeFakeHost(page, options);
  await page.goto(`${ORIGIN}/?token=review`);
  return page;
}

/** Closes the set-up menu once the first nodes have made it closable. */
async function closeMenu(page: Page, name = 'Close set-up menu') {
  await page.getByRole('button', { name }).click();
  await page.getByRole('grid').first().waitFor();
}

/** Elements whose text is cut off: more content than room, sideways. */
function clipped(page: Page, selector: string): Promise<string[]> {
  return page.locator(selector).evaluateAll((els) =>
    els.filter((el) => el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'auto').map((el) => el.textContent ?? ''),
  );
}

describe.each([
  ['wide', 1600, 900],
  ['narrow', 800, 1000],
  ['phone', 420, 900],
])('%s layout', (layout, width, height) => {
  it('shows the set-up menu and every display with the host records', async () => {
    const page = await open(width, height, 'en', { solving: { exploitability: 0.84, remainingTime: 95 } });
    await page.getByRole('complementary', { name: 'Game Set-Up' }).waitFor();
    await page.screenshot({ path: join(SHOTS, `${layout}-setup.png`), fullPage: true });
    await page.getByRole('button', { name: 'Select Board' }).click();
    await page.screenshot({ path: join(SHOTS, `${layout}-board-selector.png`) });
    // Every card of the deck can be reached: none sits behind a hidden scroll.
    const deck = page.getByRole('group', { name: 'Deck' });
    const deckBox = (await deck.boundingBox())!;
    for (const card of ['2c', 'Ac', 'Ah']) {
      const b = (await deck.getByRole('button', { name: card, exact: true }).boundingBox())!;
      expect(b.x + b.width, card).toBeLessThanOrEqual(Math.min(deckBox.x + deckBox.width, width) + 1);
    }
    await page.keyboard.press('Escape');
    await closeMenu(page);
    const grid = page.getByRole('grid', { name: 'Hand matrix' });
    await expect.poll(() => grid.getByRole('gridcell', { name: 'AA' }).getAttribute('aria-disabled')).toBe('false');
    // Board and progress are on screen in every layout.
    const info = page.getByRole('region', { name: 'Game information' });
    for (const name of ['Time Left', 'Exploitability']) expect(await info.getByRole('group', { name }).isVisible()).toBe(true);
    expect(await info.getByRole('list', { name: 'Board' }).isVisible()).toBe(true);
    await page.screenshot({ path: join(SHOTS, `${layout}-hands.png`) });
    await page.getByRole('combobox', { name: 'Display mode' }).selectOption({ label: 'EQR' });
    await page.screenshot({ path: join(SHOTS, `${layout}-hands-eqr.png`) });
    await page.getByRole('combobox', { name: 'Display mode' }).selectOption({ label: 'Strategy + EV' });
    await page.getByRole('combobox', { name: 'EV shown' }).selectOption({ index: 2 });
    await page.getByRole('button', { name: 'Hand matrix shows individual hands' }).click();
    await grid.getByRole('gridcell', { name: 'AKs' }).click();
    await page.screenshot({ path: join(SHOTS, `${layout}-hands-canonical-locked.png`), fullPage: true });
    await page.getByRole('tab', { name: 'Equities' }).click();
    await page.getByRole('combobox', { name: 'Chart value' }).selectOption({ label: 'EQ' });
    const chart = page.getByRole('img', { name: /Equity distribution/ });
    const box = (await chart.boundingBox())!;
    await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2);
    await page.screenshot({ path: join(SHOTS, `${layout}-equities.png`) });
    await page.getByRole('tab', { name: 'Ranges' }).click();
    await page.screenshot({ path: join(SHOTS, `${layout}-ranges.png`), fullPage: true });
    if (layout === 'wide') {
      await page.getByRole('button', { name: /^Bet 14/ }).first().click();
      await page.getByRole('tab', { name: 'Hands Table' }).click();
      await page.getByRole('tab', { name: 'Draws & Combos' }).click();
    } else {
      await page.getByRole('tab', { name: 'Made Hands' }).click();
    }
    await page.getByRole('tab', { name: 'Hands', exact: true }).click();
    await page.screenshot({ path: join(SHOTS, `${layout}-line-tables.png`), fullPage: true });
    await page.close();
  });
});

describe('right to left', () => {
  it.each([
    ['wide', 1600, 900],
    ['narrow', 800, 1000],
  ])('keeps the matrix, cards and combinations left to right in Arabic (%s)', async (layout, width, height) => {
    const page = await open(width, height, 'ar', { solving: { exploitability: 0.84, remainingTime: 95 } });
    await page.getByRole('complementary').first().waitFor();
    expect(await page.evaluate(() => document.documentElement.dir)).toBe('rtl');
    await page.screenshot({ path: join(SHOTS, `${layout}-ar-setup.png`), fullPage: true });
    await closeMenu(page, 'إغلاق قائمة الإعداد');
    const x = async (selector: string) => (await page.locator(selector).first().boundingBox())!.x;
    // AA at the top left of the matrix, the board's first card leftmost.
    expect(await x('[role="grid"] [data-hand="AA"]')).toBeLessThan(await x('[role="grid"] [data-hand="AKs"]'));
    const board = page.locator('.game-info-board [role="listitem"]');
    expect((await board.nth(0).boundingBox())!.x).toBeLessThan((await board.nth(1).boundingBox())!.x);
    await page.screenshot({ path: join(SHOTS, `${layout}-ar-hands.png`) });
    await page.locator('[role="grid"] [data-hand="AKo"]').first().click();
    await page.getByRole('tab', { name: 'جدول الأيادي' }).click().catch(() => undefined);
    await page.screenshot({ path: join(SHOTS, `${layout}-ar-combinations.png`), fullPage: true });
    await page.locator('.display-switch [role="tab"]').nth(2).click();
    await page.screenshot({ path: join(SHOTS, `${layout}-ar-ranges.png`), fullPage: true });
    await page.close();
  });
});

describe('every language fits', () => {
  it.each(LANGUAGES.map((l) => l.code))('%s: the progress figures and node cards are not cut off', async (code) => {
    for (const [width, height] of [[1280, 800], [420, 800]]) {
      const page = await open(width, height, code, { solving: { exploitability: 0.1, remainingTime: 3700 } });
      await page.locator('.drawer-close').click();
      await page.locator('.info-pill').first().waitFor();
      await expect.poll(() => page.locator('.info-pill-value').allTextContents()).toContainEqual(expect.stringContaining('0.10%'));
      expect(await clipped(page, '.info-pill-label, .info-pill-value, .node-head > *, .solve-buttons button'), `${code} at ${width}`).toEqual([]);
      if (code === 'ja' || code === 'de') await page.screenshot({ path: join(SHOTS, `fit-${code}-${width}.png`) });
      await page.close();
    }
  });
});
