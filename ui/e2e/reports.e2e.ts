// The Reports view against the real host in browser mode, on the results file the batch tool
// made for tests (tests/report_fixture): open it, sort, filter, read the weighted totals, open a
// flop's saved solution and come back, load an unsaved flop into the set-up menu, export the
// rows; in the wide and narrow layouts and in Arabic. Screenshots of every state land in
// e2e-artifacts/ for review.
import { mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from './browserLaunch';
import { startRealHost, type RealHost } from './realHost';

const FIXTURE = resolve(__dirname, '..', '..', 'tests', 'report_fixture');
const RESULTS = join(FIXTURE, 'report.sqlite');
const SHOTS = resolve(__dirname, '..', 'e2e-artifacts');
const SLOW = { timeout: 60_000, interval: 200 };

let host: RealHost;
let browser: Browser;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  [host, browser] = await Promise.all([startRealHost(), launchChromium()]);
});
afterAll(async () => {
  await browser?.close();
  host?.stop();
});

/** The batch tool's own CSV report of the fixture: the figures the totals are worked out from. */
function fixtureRows(): Record<string, string>[] {
  const [header, ...lines] = readFileSync(join(FIXTURE, 'report.csv'), 'utf8').trim().split(/\r?\n/);
  const names = header.split(',');
  return lines.map((line) => Object.fromEntries(line.split(',').map((v, i) => [names[i], v])));
}

/** Σ weight × value ÷ Σ weight over the done rows, as a percentage with one decimal. */
function weightedPercent(rows: Record<string, string>[], column: string): string {
  const done = rows.filter((r) => r.status === 'done' && r[column] !== '');
  const weight = done.reduce((s, r) => s + Number(r.weight), 0);
  const sum = done.reduce((s, r) => s + Number(r.weight) * Number(r[column]), 0);
  return `${((sum / weight) * 100).toFixed(1)}%`;
}

/** Opens the fixture with the title bar's "Open Report". */
async function openReport(page: Page, button = 'Open Report') {
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('banner').getByRole('button', { name: button }).click();
  await (await chooser).setFiles(RESULTS);
  await page.locator('.report-table-wrap').waitFor();
}

const table = (page: Page) => page.locator('.report-table');
/** The flops of the table's rows, in order, as their open buttons name them. */
async function rowFlops(page: Page): Promise<string[]> {
  const labels = await table(page).locator('tbody .report-open').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label') ?? ''));
  return labels.map((l) => /([2-9TJQKA][cdhs] [2-9TJQKA][cdhs] [2-9TJQKA][cdhs])/.exec(l)?.[1] ?? l);
}
/** The text of each cell of the totals row. */
const totals = (page: Page) => table(page).locator('tfoot tr').first().locator('th, td').allTextContents();
/** The column index of a header, by its text. */
async function columnIndex(page: Page, name: string): Promise<number> {
  const headers = await table(page).locator('thead th').allTextContents();
  const i = headers.findIndex((h) => h.replace(/[▲▼]/g, '').trim() === name);
  expect(i, `${name} in ${headers.join(' | ')}`).toBeGreaterThanOrEqual(0);
  return i;
}

describe('Reports view', () => {
  it('opens the fixture, sorts, filters, totals by weight and exports the rows shown', async () => {
    const page = await host.openPage(browser, { width: 1600, height: 900 });
    await page.screenshot({ path: join(SHOTS, 'reports-entry-setup.png') });
    await openReport(page);
    const csv = fixtureRows();
    const byFlop = Object.fromEntries(csv.map((r) => [r.flop, r]));
    // Every flop of the file, in the batch's order, the failed one marked.
    expect(await rowFlops(page)).toEqual(csv.map((r) => r.flop));
    expect(await table(page).locator('tbody tr.report-failed').count()).toBe(1);
    expect(await page.locator('.reports-file').textContent()).toContain('report.sqlite');
    expect(await page.locator('.reports-file').textContent()).toContain('5 of 6 flops solved, 1 failed');
    await page.screenshot({ path: join(SHOTS, 'reports-wide.png') });

    // The totals are the weighted means over the done flops.
    const check = await columnIndex(page, 'Check');
    expect((await totals(page))[check]).toBe(weightedPercent(csv, 'oop_root:Check'));
    expect((await totals(page))[1]).toBe('56');

    // Sorting by Check: most first, the failed flop last; pressed again, least first.
    const header = table(page).locator('thead th').nth(check);
    await header.getByRole('button').click();
    const mostFirst = csv.filter((r) => r.status === 'done').sort((a, b) => Number(b['oop_root:Check']) - Number(a['oop_root:Check'])).map((r) => r.flop);
    await expect.poll(() => rowFlops(page), SLOW).toEqual([...mostFirst, 'As Kh 2d']);
    expect(await header.getAttribute('aria-sort')).toBe('descending');
    // By keyboard: the header's button takes Enter.
    await header.getByRole('button').focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => rowFlops(page), SLOW).toEqual([...[...mostFirst].reverse(), 'As Kh 2d']);
    expect(await header.getAttribute('aria-sort')).toBe('ascending');
    await page.screenshot({ path: join(SHOTS, 'reports-sorted.png') });

    // Monotone boards only: the two of them, and totals over just those two.
    await page.getByRole('group', { name: 'Suits' }).getByRole('button', { name: 'Monotone' }).click();
    const monotone = csv.filter((r) => r.suit_pattern === 'monotone');
    expect(monotone.map((r) => r.flop).sort()).toEqual(['9h 8h 7h', 'Ah Th 4h']);
    await expect.poll(() => rowFlops(page), SLOW).toHaveLength(2);
    expect((await rowFlops(page)).sort()).toEqual(['9h 8h 7h', 'Ah Th 4h']);
    expect((await totals(page))[check]).toBe(weightedPercent(monotone, 'oop_root:Check'));
    expect((await totals(page))[check]).not.toBe(weightedPercent(csv, 'oop_root:Check'));
    expect((await totals(page))[1]).toBe('8');
    expect(await page.getByRole('status').filter({ hasText: 'flops shown' }).textContent()).toBe('2 of 6 flops shown');

    // The suit-pattern chart has one bar, monotone, with its values on hover.
    const suitChart = page.locator('figure').filter({ hasText: 'By suit pattern' });
    const bar = suitChart.getByRole('img');
    expect(await bar.count()).toBe(1);
    await bar.hover();
    const tip = suitChart.locator('.chart-tooltip');
    await expect.poll(() => tip.textContent(), SLOW).toContain('Monotone');
    expect(await tip.textContent()).toContain(`Check ${weightedPercent(monotone, "oop_root:Check")}`);
    await page.screenshot({ path: join(SHOTS, 'reports-monotone-hover.png') });

    // IP after a check: its own columns and totals.
    await page.getByRole('tab', { name: 'IP after check' }).click();
    await expect.poll(() => totals(page).then((t) => t[check]), SLOW).toBe(weightedPercent(monotone, 'ip_after_check:Check'));
    // The per-flop strip shows a flop's values on hover and by the arrow keys.
    const strip = page.locator('figure').filter({ has: page.getByRole('combobox') });
    await strip.getByRole('img').focus();
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => strip.locator('.chart-tooltip').textContent(), SLOW).toContain('Weight 4');
    await page.screenshot({ path: join(SHOTS, 'reports-ip-after-check.png') });

    // Export: the rows shown, with the batch tool's columns.
    const download = page.waitForEvent('download');
    await page.locator('.reports-view').getByRole('button', { name: 'Export CSV' }).click();
    const file = await download;
    expect(file.suggestedFilename()).toBe('report-report.csv');
    const exported = readFileSync((await file.path())!, 'utf8').trim().split('\r\n');
    expect(exported[0]).toBe(readFileSync(join(FIXTURE, 'report.csv'), 'utf8').split(/\r?\n/)[0]);
    expect(exported.slice(1).map((l) => l.split(',')[0]).sort()).toEqual(['9h 8h 7h', 'Ah Th 4h']);
    for (const line of exported.slice(1)) {
      const flop = line.split(',')[0];
      expect(Number(line.split(',')[15]), flop).toBeCloseTo(Number(byFlop[flop]['oop_root:Check']), 6);
    }
    await page.context().close();
  });

  it('opens a flop\'s saved solution, comes back to the report, and loads an unsaved flop into set-up', async () => {
    const page = await host.openPage(browser, { width: 1600, height: 900 });
    await openReport(page);
    await page.getByRole('group', { name: 'Suits' }).getByRole('button', { name: 'Monotone' }).click();
    // Browser mode: the page asks for the file the batch saved, then uploads it.
    await page.getByRole('button', { name: 'Open the solution of Ah Th 4h' }).click();
    const ask = page.getByRole('dialog', { name: 'Open Solution' });
    await expect.poll(() => ask.textContent(), SLOW).toContain('AhTh4h.kestrune');
    await page.screenshot({ path: join(SHOTS, 'reports-choose-solution.png') });
    const chooser = page.waitForEvent('filechooser');
    await ask.getByRole('button', { name: 'Choose File' }).click();
    await (await chooser).setFiles(join(FIXTURE, 'report-solutions', 'AhTh4h.kestrune'));
    const banner = page.getByRole('banner');
    await expect.poll(() => banner.textContent(), SLOW).toContain('— AhTh4h.kestrune');
    await expect.poll(() => page.locator('.reports-view').count(), SLOW).toBe(0);
    const board = await host.command<{ board: number[] }>('get_starting_params');
    expect(board.board).toEqual([52, 36, 12]); // Ah Th 4h
    await page.getByRole('grid', { name: 'Hand matrix' }).waitFor();
    await page.screenshot({ path: join(SHOTS, 'reports-solution-opened.png') });

    // Back to the report, as it was left.
    await page.getByRole('banner').getByRole('button', { name: 'Back to Report' }).click();
    await expect.poll(() => rowFlops(page).then((f) => f.sort()), SLOW).toEqual(['9h 8h 7h', 'Ah Th 4h']);
    expect(await page.getByRole('group', { name: 'Suits' }).getByRole('button', { name: 'Monotone' }).getAttribute('aria-pressed')).toBe('true');
    // By keyboard: Escape leaves the view with the focus on the way back, and Enter returns.
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.reports-view').count(), SLOW).toBe(0);
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent), SLOW).toBe('Back to Report');
    await page.keyboard.press('Enter');
    await page.locator('.reports-view').waitFor();
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Reports');

    // A flop the batch did not save: its spot in the set-up menu, ready to solve.
    await page.getByRole('button', { name: 'Clear filters' }).click();
    await page.getByRole('button', { name: 'Load Qs Jh 2h into the set-up menu' }).click();
    const menu = page.getByRole('complementary', { name: 'Game Set-Up' });
    await expect.poll(() => menu.getAttribute('aria-hidden'), SLOW).not.toBe('true');
    for (const [n, card] of [[1, 'Qs'], [2, 'Jh'], [3, '2h']] as const) {
      await expect.poll(() => menu.getByRole('listitem', { name: `Board card ${n}: ${card}` }).count(), SLOW).toBe(1);
    }
    expect(await menu.getByLabel('Starting Pot', { exact: true }).inputValue()).toBe('20');
    await page.waitForTimeout(500); // the drawer slides in
    await page.screenshot({ path: join(SHOTS, 'reports-spot-loaded.png') });
    await page.context().close();
  });

  it('refuses a file that is not a results file with the host\'s reason, naming the file as the user knows it', async () => {
    const page = await host.openPage(browser, { width: 1600, height: 900 });
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('banner').getByRole('button', { name: 'Open Report' }).click();
    await (await chooser).setFiles(join(FIXTURE, 'batch.json'));
    const alert = page.getByRole('alertdialog', { name: 'Opening Failed' });
    await expect.poll(() => alert.textContent(), SLOW).toContain('Could not open the report: batch.json is not a kestrune-batch results file');
    expect(await alert.textContent()).not.toContain('kestrune-serve-');
    await alert.getByRole('button', { name: 'Ok' }).click();
    await page.context().close();
  });

  it.each([
    ['narrow', 800, 1000, 'en'],
    ['phone', 420, 900, 'en'],
    ['wide-ar', 1600, 900, 'ar'],
    ['narrow-ar', 800, 1000, 'ar'],
  ])('%s: the table, the chart toggle, cards left to right', async (name, width, height, language) => {
    const page = await host.openPage(browser, { width, height, language });
    const rtl = language === 'ar';
    await openReport(page, rtl ? 'فتح تقرير' : 'Open Report');
    expect(await page.evaluate(() => document.documentElement.dir)).toBe(rtl ? 'rtl' : 'ltr');
    // Cards read left to right in every language.
    const cards = page.locator('.report-cards').first();
    expect(await cards.getAttribute('dir')).toBe('ltr');
    const faces = await cards.locator('.playing-card').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().x));
    expect(faces).toEqual([...faces].sort((a, b) => a - b));
    await page.screenshot({ path: join(SHOTS, `reports-${name}.png`) });
    if (name.startsWith('narrow') || name === 'phone') {
      await page.getByRole('tab', { name: rtl ? 'رسوم بيانية' : 'Charts' }).click();
      await page.locator('.report-charts').waitFor();
      expect(await page.locator('.report-table-wrap').count()).toBe(0);
      await page.screenshot({ path: join(SHOTS, `reports-${name}-charts.png`) });
    }
    // Nothing of the view reaches past the window's right edge.
    const overflow = await page.locator('.reports-head, .report-filters').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().right));
    for (const right of overflow) expect(right).toBeLessThanOrEqual(width + 1);
    await page.context().close();
  });
});
