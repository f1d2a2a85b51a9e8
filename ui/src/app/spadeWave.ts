// The spade loader's liquid: on a 512 × 512 drawing the surface rises over 1600 ms
// with a quadratic ease-in-out, falls back over the next 1600 ms, and waves along
// a sine that travels 1.8 turns per second.

export const SPADE_SIZE = 512;
const HALF_PERIOD_MS = 1600;
const WAVE_POINTS = 81;
const AMPLITUDE = 30;

/** Quadratic ease-in-out on [0, 1]. */
export function easeInOutQuad(p: number): number {
  return p < 0.5 ? 2 * p * p : -1 + (4 - 2 * p) * p;
}

/** Progress 0 → 1 over the first 1600 ms and 1 → 0 over the next, repeating. */
export function liquidProgress(timeMs: number): number {
  const phase = (((timeMs % (2 * HALF_PERIOD_MS)) + 2 * HALF_PERIOD_MS) % (2 * HALF_PERIOD_MS)) / HALF_PERIOD_MS;
  return phase <= 1 ? phase : 2 - phase;
}

/** The 81 surface points (x from −20 to 532) at `timeMs` since the loader appeared. */
export function liquidSurface(timeMs: number): Array<[number, number]> {
  const height = SPADE_SIZE - SPADE_SIZE * easeInOutQuad(liquidProgress(timeMs));
  const shift = 2 * Math.PI * 1.8 * (timeMs / 1000);
  const points: Array<[number, number]> = [];
  for (let i = 0; i < WAVE_POINTS; i++) {
    const x = -20 + (i * (SPADE_SIZE + 40)) / (WAVE_POINTS - 1);
    points.push([x, height + AMPLITUDE * Math.sin(((x + 20) / SPADE_SIZE) * 2 * Math.PI * 0.9 + shift)]);
  }
  return points;
}

/** The spade outline on the 512 × 512 drawing. */
export const SPADE_PATH =
  'M256 52 C214 118 76 196 80 300 C84 380 186 408 236 346 C228 402 212 438 182 466 L330 466 ' +
  'C300 438 284 402 276 346 C326 408 428 380 432 300 C436 196 298 118 256 52 Z';
