// Number formats of the solution browser. Figures follow English notation
// whatever the interface language, as poker players read chip counts.

const compactCache = new Map<string, Intl.NumberFormat>();

function compactFormat(options: Intl.NumberFormatOptions): Intl.NumberFormat {
  const key = JSON.stringify(options);
  let f = compactCache.get(key);
  if (!f) {
    f = new Intl.NumberFormat('en', { notation: 'compact', ...options });
    compactCache.set(key, f);
  }
  return f;
}

const finite = (v: number) => (Number.isFinite(v) ? v : 0);

/** Compact notation (12, 1.2K, 3.4M) with at most `fractionDigits` fraction digits. */
export function compact(v: number, fractionDigits = 1): string {
  return compactFormat({ maximumFractionDigits: fractionDigits }).format(finite(v));
}

/**
 * A grid cell's figure: compact, at most two significant digits; anything below
 * 0.01 (negative values included) reads 0.
 */
export function cellFigure(v: number): string {
  const x = finite(v);
  if (x < 0.01) return '0';
  return compactFormat({ maximumSignificantDigits: 2 }).format(x);
}

/** A fraction as a percentage with one decimal: 0.4567 → "45.7%". */
export function percent1(fraction: number): string {
  return `${(finite(fraction) * 100).toFixed(1)}%`;
}

/** A fraction as a compact percentage: 1.3 → "130%". */
export function percentCompact(fraction: number): string {
  return `${compact(finite(fraction) * 100)}%`;
}

/** Clamps a bar's share to 0…1. */
export function barShare(v: number): number {
  const x = finite(v);
  return x < 0 ? 0 : x > 1 ? 1 : x;
}
