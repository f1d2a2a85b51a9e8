// Reading the set-up menu's number fields. A field shows what the user typed; what it
// stores is the number that text means, or NaN when it means none, so that the field
// says so at once and the menu refuses to build with it (nothing is silently turned
// into another number).

export type NumberKind = 'integer' | 'decimal';

const INTEGER_RE = /^\d+$/;
const DECIMAL_RE = /^(?:\d+\.?\d*|\.\d+)$/;

/**
 * The number `text` means in a field of `kind`: an integer field takes digits only
 * (no sign, no point), a decimal field digits with at most one point ("0.", ".5");
 * spaces around are ignored. Anything else, and empty text, is NaN.
 */
export function readNumber(kind: NumberKind, text: string): number {
  const t = text.trim();
  if (!(kind === 'integer' ? INTEGER_RE : DECIMAL_RE).test(t)) return Number.NaN;
  return kind === 'integer' ? Number.parseInt(t, 10) : Number.parseFloat(t);
}

/** The text a field shows for a stored value: nothing for NaN (a value not filled in). */
export function numberText(value: number): string {
  return Number.isFinite(value) ? String(value) : '';
}
