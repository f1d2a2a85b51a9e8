import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import type { IPostFlopStartingParameters } from '../src/bridge/protocol';
import { formatRangeSummary } from '../src/cards/rangeText';

/**
 * Call before `page.goto`; the returned wait resolves once the set-up menu shows the spot the
 * host answered start-up with. The interface's own spot has the same pot, stack and board as the
 * host's default, so only the ranges (and their answer) tell the two apart: a test that reads or
 * edits the menu before then races the host's spot replacing it.
 */
export function hostSpotShown(page: Page, timeout = 120_000, anyLanguage = false): () => Promise<void> {
  const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/api/command/get_starting_params' && r.ok(), { timeout });
  return async () => {
    const body = (await (await answer).json()) as { value?: IPostFlopStartingParameters };
    const spot = body.value;
    if (!spot || !Array.isArray(spot.oopRange) || !Array.isArray(spot.ipRange)) {
      throw new Error(`the host answered get_starting_params with no spot: ${JSON.stringify(body)}`);
    }
    // Labels are English; in another language the fields are found by their ids and order.
    const shown = async () => anyLanguage
      ? [
        await page.locator('#startingPot').inputValue(),
        await page.locator('.range-summary').nth(0).textContent(),
        await page.locator('.range-summary').nth(1).textContent(),
      ]
      : [
        await page.getByLabel('Starting Pot', { exact: true }).inputValue(),
        await page.getByLabel('Range: Out-Of-Position Settings', { exact: true }).textContent(),
        await page.getByLabel('Range: In-Position Settings', { exact: true }).textContent(),
      ];
    await expect
      .poll(shown, { timeout, interval: 100 })
      .toEqual([String(spot.startingPot), formatRangeSummary(spot.oopRange), formatRangeSummary(spot.ipRange)]);
  };
}
