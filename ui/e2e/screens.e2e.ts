// Every display of the solution browser in both layouts, photographed for review,
// with the stand-in host of fakeHost.ts.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './browserLaunch';
import { ORIGIN, routeFakeHost } from './fakeHost';

const SHOTS = join(__dirname, '..', 'screenshots');
let browser: Browser;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  browser = await launchChromium();
});
afterAll(async () => browser?.close());

async function open(width: number, height: number): Promise<Page> {
  const page = await browser.newPage({ viewport: { width, height } });
  await routeFakeHost(page);
  await page.goto(`${ORIGIN}/?token=review`);
  await page.getByRole('button', { name: 'Close set-up menu' }).click();
  await page.waitForTimeout(600);
  return page;
}

describe.each([
  ['wide', 1600, 900],
  ['narrow', 800, 1000],
])('%s layout', (layout, width, height) => {
  it('shows every display with the host records', async () => {
    const page = await open(width, height);
    const grid = page.getByRole('grid', { name: 'Hand matrix' });
    await expect.poll(() => grid.getByRole('gridcell', { name: 'AA' }).getAttribute('aria-disabled')).toBe('false');
    await page.screenshot({ path: join(SHOTS, `${layout}-hands.png`) });
    await page.getByRole('combobox', { name: 'Display mode' }).selectOption({ label: 'EQ' });
    await page.screenshot({ path: join(SHOTS, `${layout}-hands-eq.png`) });
    await page.getByRole('combobox', { name: 'Display mode' }).selectOption({ label: 'Strategy + EV' });
    await page.getByRole('button', { name: 'Hand matrix shows individual hands' }).click();
    await grid.getByRole('gridcell', { name: 'AKs' }).click();
    await page.screenshot({ path: join(SHOTS, `${layout}-hands-canonical-locked.png`) });
    await page.getByRole('tab', { name: 'Equities' }).click();
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(SHOTS, `${layout}-equities.png`) });
    await page.getByRole('tab', { name: 'Ranges' }).click();
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(SHOTS, `${layout}-ranges.png`) });
    if (layout === 'wide') {
      await page.getByRole('button', { name: /^Bet 14/ }).first().click();
      await page.getByRole('tab', { name: 'Hands Table' }).click();
      await page.getByRole('tab', { name: 'Draws & Combos' }).click();
    } else {
      await page.getByRole('tab', { name: 'Made Hands' }).click();
    }
    await page.getByRole('tab', { name: 'Hands', exact: true }).click();
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(SHOTS, `${layout}-line-tables.png`), fullPage: true });
    await page.close();
  });
});
