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
 * A grid cell's figure, short enough for the cell: anything below 0.01 (negative values
 * included) reads 0; thousands and more compact with two significant digits (1.2K).
 * Percentages (`percent`) read whole from 10 up, so 104 % and 98 % stay apart, and with
 * two significant digits below; chips read whole from 100 up and with three significant
 * digits below (12.3, 0.46).
 */
export function cellFigure(v: number, kind: 'chips' | 'percent' = 'chips'): string {
  const x = finite(v);
  if (x < 0.01) return '0';
  if (x >= 1000) return compactFormat({ maximumSignificantDigits: 2 }).format(x);
  if (kind === 'percent') return x >= 10 ? String(Math.round(x)) : compactFormat({ maximumSignificantDigits: 2 }).format(x);
  return x >= 100 ? String(Math.round(x)) : compactFormat({ maximumSignificantDigits: 3 }).format(x);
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
