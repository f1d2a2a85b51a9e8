// Node locks as a player edits them, against the real engine in browser mode: select hands on
// the grid, set their frequencies, apply, solve on against the lock, unlock; in both layouts and
// in Arabic. Screenshots of each state land in e2e-artifacts/.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { JsGameNode, NodeLockSpec, PlayerActionNode } from '../src/bridge/protocol';
import { combosOfIsoHand, isoHandByName } from '../src/cards/hands';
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

const root = async () => ((await host.command<JsGameNode[]>('get_hands_from_node', { actions: [] }))[0] as { playerAction: PlayerActionNode }).playerAction;
const mainButton = (page: Page) => page.locator('.main-solve-button');

/** Waits until the host's solve has ended with a measurement (a solve to the spot's target). */
async function solveEnded() {
  await expect.poll(async () => (await host.command<boolean>('get_solver_exited')) && (await host.command<number | null>('get_exploitability')) !== null, SLOW).toBe(true);
}

describe('node locks in the solution browser', () => {
  it.each([
    ['wide', 1600, 900, 'en'],
    ['narrow', 800, 1000, 'en'],
    ['wide-ar', 1600, 900, 'ar'],
  ])('are edited on the grid, applied, solved against and cleared (%s)', async (name, width, height, language) => {
    const page = await host.openPage(browser, { width, height, language });
    // The host's default river spot, solved from the set-up menu to its target.
    await page.locator('.setup-drawer .drawer-foot .button-primary').click();
    await expect.poll(() => page.locator('.setup-drawer').getAttribute('aria-hidden'), SLOW).toBe('true');
    await solveEnded();
    const grid = page.locator('.main-panel .hand-grid');
    const cell = (hand: string) => grid.locator(`[data-hand="${hand}"]`);
    await page.locator('.lock-toggle').click();
    const editor = page.locator('.lock-panel');
    await editor.waitFor();
    await page.screenshot({ path: join(SHOTS, `locks-${name}-1-mode.png`), fullPage: true });

    // A click selects the kings; a drag from the queens paints queen-jack suited too.
    await cell('KK').click();
    const from = (await cell('QQ').boundingBox())!;
    const to = (await cell('QJs').boundingBox())!;
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 6 });
    await page.mouse.up();
    await expect.poll(() => editor.locator('input[type="text"]').inputValue()).toBe('KK-QQ,QJs');
    for (const hand of ['KK', 'QQ', 'QJs']) expect(await cell(hand).getAttribute('aria-selected'), hand).toBe('true');
    expect(await cell('AA').getAttribute('aria-selected')).toBe('false');
    // Everything checks: the first action's share set to 100 leaves the others nothing.
    await editor.locator('.lock-percent').first().fill('100');
    expect(await editor.locator('.lock-percent').evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value))).toEqual(['100', '0', '0']);
    await page.screenshot({ path: join(SHOTS, `locks-${name}-2-selected.png`), fullPage: true });
    await editor.locator('.button-primary').click();

    // The host holds the lock; the grid and the strip mark it.
    await expect.poll(() => host.command<NodeLockSpec[]>('get_node_locks'), SLOW).toEqual([
      { path: [], set: [{ hands: 'KK-QQ,QJs', frequencies: [1, 0, 0] }] },
    ]);
    await expect.poll(() => cell('KK').locator('.cell-lock').count(), SLOW).toBe(1);
    expect(await cell('AA').locator('.cell-lock').count()).toBe(0);
    expect(await page.locator('.node-locked').count()).toBeGreaterThan(0);
    expect(await editor.locator('.lock-list li').count()).toBe(1);
    await page.screenshot({ path: join(SHOTS, `locks-${name}-3-applied.png`), fullPage: true });

    // Solve goes on against the lock, to the spot's target again (the change left the tree
    // unmeasured): the locked hands keep checking, exactly.
    const before = await host.command<number>('get_solver_iterations');
    await mainButton(page).click();
    await expect.poll(() => host.command<number>('get_solver_iterations'), SLOW).toBeGreaterThan(before);
    await solveEnded();
    const record = await root();
    for (const hand of ['KK', 'QQ', 'QJs']) {
      for (const c of combosOfIsoHand(isoHandByName(hand)!)) {
        const combo = record.canonicalRange[c];
        if (combo.strategies.length === 0) continue;
        expect(combo.strategies.map((s) => s.weight), `${hand} ${c}`).toEqual([1, 0, 0]);
        expect(combo.locked).toBe(true);
      }
    }
    await page.screenshot({ path: join(SHOTS, `locks-${name}-4-solved.png`), fullPage: true });

    // A text the editor cannot read is named, and the node unlocked as a whole.
    await editor.locator('input[type="text"]').fill('AA,XYs');
    await editor.locator('input[type="text"]').press('Enter');
    expect(await editor.getByRole('alert').textContent()).toContain('XYs');
    await page.screenshot({ path: join(SHOTS, `locks-${name}-5-unreadable.png`), fullPage: true });
    await editor.locator('.lock-buttons button').nth(4).click();  // Unlock node
    await expect.poll(() => host.command<NodeLockSpec[]>('get_node_locks'), SLOW).toEqual([]);
    await expect.poll(() => cell('KK').locator('.cell-lock').count(), SLOW).toBe(0);
    await page.context().close();
  }, 300_000);
});
