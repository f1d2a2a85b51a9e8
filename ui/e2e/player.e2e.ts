// The interface as a player meets it, against the real engine in browser mode: the final
// strategy after a solve, both ranges at a node, board and progress in narrow windows, left to
// right where it must be in Arabic, and the keyboard. Screenshots land in e2e-artifacts/.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { JsGameNode, PlayerActionNode } from '../src/bridge/protocol';
import { percent1 } from '../src/features/browser/format';
import { LANGUAGES } from '../src/i18n/languages';
import { launchChromium } from './browserLaunch';
import { startRealHost, type RealHost } from './realHost';

const SHOTS = join(__dirname, '..', 'e2e-artifacts');
const SLOW = { timeout: 120_000, interval: 250 };

let host: RealHost;
let browser: Browser;

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
  host = await startRealHost();
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
  host?.stop();
});

const setUpMenu = (page: Page) => page.getByRole('complementary', { name: 'Game Set-Up' });
const mainButton = (page: Page) => page.locator('.main-solve-button');
const record = (entry: JsGameNode | undefined) => (entry as { playerAction: PlayerActionNode }).playerAction;
const hostLine = (actions: number[]) => host.command<JsGameNode[]>('get_hands_from_node', { actions });

async function chooseBoard(page: Page, cards: string[]) {
  await page.getByRole('button', { name: 'Select Board' }).click();
  const selector = page.getByRole('dialog', { name: 'Select Board' });
  await selector.getByRole('button', { name: 'Clear' }).click();
  for (const c of cards) await selector.getByRole('button', { name: c, exact: true }).click();
  await selector.getByRole('button', { name: 'Continue' }).click();
}

/**
 * Waits until the solve started from the set-up menu has ended: the menu closes once the tree
 * is built and the solve started, then the main button turns back to Solve and the title bar's
 * spinner goes.
 */
async function solveEnded(page: Page) {
  await expect.poll(() => page.locator('.setup-drawer').getAttribute('aria-hidden'), SLOW).toBe('true');
  await expect.poll(() => mainButton(page).textContent(), SLOW).toBe('Solve');
  await expect.poll(() => page.getByRole('banner').getByRole('status', { name: 'Solving' }).count(), SLOW).toBe(0);
}

describe('the interface against the engine', () => {
  it('shows the final strategy when a solve ends, without a click, on a slowed-down page', async () => {
    const page = await host.openPage(browser);
    // A page four times slower than this machine: its node queries and redraws lag the solve.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await chooseBoard(page, ['Ah', 'Jh', 'Td', '8d']);
    await page.getByLabel('Target Exploitability %:', { exact: true }).fill('0.05');
    await setUpMenu(page).getByRole('button', { name: 'Solve' }).click();
    await solveEnded(page);
    const root = record((await hostLine([]))[0]);
    const split = root.strategies.map((s) => percent1(s.weight));
    const actionsPanel = page.getByRole('region', { name: 'Actions', exact: true });
    await expect.poll(() => actionsPanel.locator('.action-card-freq').allTextContents(), SLOW).toEqual(split);
    const rootCard = page.getByRole('region', { name: 'Line of play' }).getByRole('group', { name: /^Node 1/ });
    await expect.poll(() => rootCard.locator('.node-row-freq').allTextContents(), SLOW).toEqual(split);
    await page.screenshot({ path: join(SHOTS, 'real-final-strategy.png') });
    await page.context().close();
    // A slowed page on a fresh host (the seven-card table is made first) takes its time.
  }, 300_000);

  it('shows both ranges as they stand at the node: at the root and after a check (needs the host\'s opponent block)', async () => {
    const page = await host.openPage(browser);
    await chooseBoard(page, ['Ah', 'Jh', 'Td', '8d', 'Qh']);
    await setUpMenu(page).getByRole('button', { name: 'Solve' }).click();
    await solveEnded(page);
    await page.getByRole('tab', { name: 'Ranges' }).click();
    const summary = (name: string) => page.getByRole('group', { name, exact: true }).locator('.summary-figure');
    const figure = async (name: string, row: number) => (await summary(name).nth(row).locator('.figure-bar span').textContent()) ?? '';
    const [root] = await hostLine([]);
    const opponentAtRoot = record(root).opponent!;
    expect(opponentAtRoot, 'the host sends the other player\'s range').toBeDefined();
    await expect.poll(() => figure('In-Position', 0), SLOW).toBe(opponentAtRoot.combos.toFixed(1));
    const ipGrid = page.getByRole('grid', { name: 'In-Position' });
    expect(await ipGrid.locator('[aria-disabled="false"]').count()).toBeGreaterThan(0);
    // After OOP checks, OOP's side is what checked, not the root's range.
    await page.getByRole('region', { name: 'Line of play' }).getByRole('group', { name: /^Node 1/ }).getByRole('button', { name: /^Check/ }).click();
    const line = await hostLine([0]);
    const checked = record(line[1]).opponent!;
    await expect.poll(() => figure('Out-Of-Position', 0), SLOW).toBe(checked.combos.toFixed(1));
    const eq = async (name: string) => Number.parseFloat(await figure(name, 2));
    expect((await eq('Out-Of-Position')) + (await eq('In-Position'))).toBeCloseTo(100, 0);
    await page.screenshot({ path: join(SHOTS, 'real-ranges-after-check.png') });
    await page.context().close();
  });

  it.each([
    [800, 1000],
    [420, 900],
  ])('shows the board and the progress at %i px wide, and a deck that wraps', async (width, height) => {
    const page = await host.openPage(browser, { width, height });
    await chooseBoard(page, ['Ah', 'Jh', 'Td', '8d']);
    const deckCards = page.getByRole('dialog', { name: 'Select Board' });
    await page.getByRole('button', { name: 'Select Board' }).click();
    for (const card of ['Ac', 'Ah']) {
      const b = (await deckCards.getByRole('button', { name: card, exact: true }).boundingBox())!;
      expect(b.x + b.width, card).toBeLessThanOrEqual(width);
    }
    await page.screenshot({ path: join(SHOTS, `real-${width}-board-selector.png`) });
    await page.keyboard.press('Escape');
    // A solve to watch that surely runs until Stop: solving again a tree solved to its target (a
    // first solve could end on its own just before Stop is pressed, which would start another).
    await page.getByLabel('Target Exploitability %:', { exact: true }).fill('0.5');
    await setUpMenu(page).getByRole('button', { name: 'Solve' }).click();
    await solveEnded(page);
    await mainButton(page).click();
    await expect.poll(() => mainButton(page).textContent(), SLOW).toBe('Stop');
    const info = page.getByRole('region', { name: 'Game information' });
    expect(await info.getByRole('list', { name: 'Board' }).getByRole('listitem').evaluateAll((l) => l.map((i) => i.getAttribute('aria-label'))))
      .toEqual(['Ah', 'Jh', 'Td', '8d', 'empty']);
    for (const name of ['Elapsed', 'Time Left', 'Exploitability']) expect(await info.getByRole('group', { name }).isVisible(), name).toBe(true);
    await expect.poll(() => info.getByRole('group', { name: 'Exploitability' }).locator('output').textContent(), SLOW).toMatch(/% Of Pot$/);
    await page.screenshot({ path: join(SHOTS, `real-${width}-solving.png`), fullPage: true });
    await mainButton(page).click();
    await solveEnded(page);
    await page.context().close();
  });

  it('keeps the matrix, the board, cards and combinations left to right in Arabic', async () => {
    const page = await host.openPage(browser, { language: 'ar' });
    expect(await page.evaluate(() => document.documentElement.dir)).toBe('rtl');
    const x = async (selector: string) => (await page.locator(selector).first().boundingBox())!.x;
    // The set-up's range thumbnail and board.
    await page.screenshot({ path: join(SHOTS, 'real-ar-setup.png') });
    const setupBoard = page.locator('.board-cards [role="listitem"]');
    expect((await setupBoard.nth(0).boundingBox())!.x).toBeLessThan((await setupBoard.nth(1).boundingBox())!.x);
    await page.locator('.drawer-foot .button-secondary').last().click();
    await expect.poll(() => page.locator('.setup-drawer').getAttribute('aria-hidden'), SLOW).toBe('true');
    expect(await x('.main-panel [data-hand="AA"]')).toBeLessThan(await x('.main-panel [data-hand="AKs"]'));
    expect(await x('.main-panel [data-hand="AA"]')).toBeLessThan(await x('.main-panel [data-hand="KK"]'));
    const board = page.locator('.game-info-board [role="listitem"]');
    expect((await board.nth(0).boundingBox())!.x).toBeLessThan((await board.nth(4).boundingBox())!.x);
    await page.locator('.main-panel [data-hand="AKo"]').click();
    await page.locator('.combination-panel [role="tab"]').nth(1).click();
    const cards = page.locator('.combination-panel .cards-cell').first().locator('.playing-card');
    expect(await cards.nth(0).locator('.card-rank').textContent()).toBe('A');
    expect((await cards.nth(0).boundingBox())!.x).toBeLessThan((await cards.nth(1).boundingBox())!.x);
    await page.screenshot({ path: join(SHOTS, 'real-ar-browser.png') });
    await page.context().close();
  });

  it('fits the progress figures and node cards in every language and layout, when the target is reached and when a solve runs on past it', async () => {
    const page = await host.openPage(browser, { width: 1280, height: 800 });
    await chooseBoard(page, ['Ah', 'Jh', 'Td', '8d', 'Qh']);
    await page.getByLabel('Target Exploitability %:', { exact: true }).fill('0.5');
    await setUpMenu(page).getByRole('button', { name: 'Solve' }).click();
    await solveEnded(page);
    /** Texts cut off or squeezed: wider or taller than their box, rows pressed below their content, a panel that overflows. */
    const cutOff = () => page.evaluate(() => {
      const found: string[] = [];
      const what = (el: Element) => `${el.className}: ${el.textContent}`;
      for (const el of document.querySelectorAll('.info-pill-label, .info-pill-value, .node-head > *, .node-row-label, .game-info button')) {
        if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1) found.push(`cut: ${what(el)}`);
      }
      for (const el of document.querySelectorAll('.game-info > *, .info-pill')) {
        if (el.scrollHeight > el.getBoundingClientRect().height + 1) found.push(`squeezed: ${what(el)}`);
      }
      const panel = document.querySelector('.game-info');
      if (panel && panel.scrollHeight > panel.clientHeight + 1) found.push(`panel overflows: ${panel.scrollHeight} > ${panel.clientHeight}`);
      return found;
    });
    const layouts = [[1280, 800], [1000, 700], [420, 800]] as const;
    const speak = async (code: string) => {
      await page.locator('.language-button').click();
      await page.getByRole('option', { name: LANGUAGES.find((l) => l.code === code)!.name, exact: true }).click();
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
    };
    const check = async (state: string) => {
      for (const { code } of LANGUAGES) {
        await speak(code);
        for (const [width, height] of layouts) {
          await page.setViewportSize({ width, height });
          expect(await cutOff(), `${state}, ${code} at ${width} × ${height}`).toEqual([]);
        }
      }
      // The desktop window's engine draws the interface in another font, with taller lines.
      const desktopFont = await page.addStyleTag({ content: 'body, button, input { font-family: "Noto Sans CJK JP" !important; }' });
      for (const [width, height] of layouts) {
        await page.setViewportSize({ width, height });
        expect(await cutOff(), `${state}, the desktop's font at ${width} × ${height}`).toEqual([]);
      }
      await desktopFont.evaluate((style) => (style as HTMLStyleElement).remove());
      await speak('en');
      await page.setViewportSize({ width: 1280, height: 800 });
    };
    const info = page.getByRole('region', { name: 'Game information' });
    await expect.poll(() => info.getByRole('group', { name: 'Time Left' }).locator('output').textContent()).toBe('Target reached');
    await check('target reached');
    // Solving again a tree at its target runs until stopped, and says so.
    await mainButton(page).click();
    await expect.poll(() => info.getByRole('group', { name: 'Time Left' }).locator('output').textContent(), SLOW).toBe('Until stopped');
    await check('solving until stopped');
    await page.screenshot({ path: join(SHOTS, 'real-fit-until-stopped.png') });
    await mainButton(page).click();
    await solveEnded(page);
    await page.context().close();
  }, 180_000);

  it('is worked by keyboard: the open set-up panel holds the focus, Escape closes, the grid moves by arrows, and focus stays on the main button', async () => {
    const page = await host.openPage(browser);
    const inMenuOrTitleBar = () => page.evaluate(() => !!document.activeElement?.closest('.setup-drawer, .title-bar'));
    expect(await inMenuOrTitleBar()).toBe(true);
    for (let i = 0; i < 60; i++) {
      await page.keyboard.press('Tab');
      expect(await inMenuOrTitleBar(), `after ${i + 1} Tab presses`).toBe(true);
    }
    // The range editor takes the focus, Escape closes it and gives it back.
    const opener = page.getByRole('button', { name: 'Select Range: Out-Of-Position Settings' });
    await opener.focus();
    await page.keyboard.press('Enter');
    const editor = page.getByRole('dialog');
    await editor.waitFor();
    expect(await page.evaluate(() => !!document.activeElement?.closest('[role="dialog"]'))).toBe(true);
    await page.keyboard.press('Escape');
    await editor.waitFor({ state: 'detached' });
    expect(await opener.evaluate((el) => el === document.activeElement)).toBe(true);
    // Solve by keyboard: the menu closes and the keyboard is on the main button.
    await setUpMenu(page).getByRole('button', { name: 'Solve' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => page.evaluate(() => document.activeElement?.classList.contains('main-solve-button')), SLOW).toBe(true);
    await solveEnded(page);
    expect(await page.evaluate(() => document.activeElement?.classList.contains('main-solve-button'))).toBe(true);
    // The grid: a cell takes the focus, the arrows move it, Enter locks the hand.
    const grid = page.getByRole('grid', { name: 'Hand matrix' });
    await grid.locator('[tabindex="0"]').focus();
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowRight');
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-hand'));
    expect(await focused()).toBe('AKs');
    await page.keyboard.press('Enter');
    expect(await grid.getByRole('gridcell', { name: 'AKs' }).getAttribute('aria-selected')).toBe('true');
    // New opens the menu with the focus in it; Escape closes it again now that a tree exists.
    await page.getByRole('button', { name: 'New' }).focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => inMenuOrTitleBar(), SLOW).toBe(true);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.setup-drawer').getAttribute('aria-hidden'), SLOW).toBe('true');
    await page.context().close();
  });
});
