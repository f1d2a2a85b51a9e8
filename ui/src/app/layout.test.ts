import { describe, expect, it } from 'vitest';
import { selectLayout } from './layout';
import { easeInOutQuad, liquidProgress, liquidSurface } from './spadeWave';

describe('layout selection', () => {
  it.each([
    [1800, 474, 'notice'], [1800, 475, 'wide'], [999, 800, 'narrow'], [1000, 800, 'wide'], [400, 475, 'narrow'], [400, 100, 'notice'],
  ])('%i × %i is %s', (w, h, layout) => expect(selectLayout(w, h)).toBe(layout));
});

describe('spade loader liquid', () => {
  it('rises over 1600 ms and falls over the next 1600 ms', () => {
    expect([0, 800, 1600, 2400, 3200, 4000].map(liquidProgress)).toEqual([0, 0.5, 1, 0.5, 0, 0.5]);
  });
  it('eases quadratically in and out', () => {
    expect([0, 0.25, 0.5, 0.75, 1].map(easeInOutQuad)).toEqual([0, 0.125, 0.5, 0.875, 1]);
  });
  it('samples 81 points from x = -20 to 532 around the eased height', () => {
    const start = liquidSurface(0);
    expect(start).toHaveLength(81);
    expect(start[0][0]).toBe(-20);
    expect(start[80][0]).toBeCloseTo(532, 9);
    expect(start[0][1]).toBeCloseTo(512, 9);
    // At 1600 ms the surface is at the top; the wave has moved by 2π × 1.8 × 1.6.
    const full = liquidSurface(1600);
    const x = full[10][0];
    expect(full[10][1]).toBeCloseTo(30 * Math.sin(((x + 20) / 512) * 2 * Math.PI * 0.9 + 2 * Math.PI * 1.8 * 1.6), 9);
  });
});
