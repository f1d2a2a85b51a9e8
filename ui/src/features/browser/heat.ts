// Heat colours: red at the bottom of a scale, yellow in the middle, green at the top.

export type Rgb = readonly [number, number, number];

/**
 * The heat colour of `v` on [lo, hi] (v clamped to the scale). Above the middle
 * red fades out under full green; below it green fades in over full red. An empty
 * scale (hi ≤ lo) gives green.
 */
export function heatRgb(v: number, lo: number, hi: number): Rgb {
  if (!(hi > lo)) return [0, 200, 0];
  const x = Math.min(Math.max(Number.isFinite(v) ? v : lo, lo), hi);
  const mid = (lo + hi) / 2;
  if (x >= mid) {
    const g = (x - mid) / (hi - mid);
    return [Math.round(255 * (1 - g)), 200, 0];
  }
  const g = (x - lo) / (mid - lo);
  return [255, Math.round(200 * g), 0];
}

export const rgbCss = ([r, g, b]: Rgb) => `rgb(${r}, ${g}, ${b})`;
