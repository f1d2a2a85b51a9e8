// Typing rules of the set-up menu's number fields.

export type NumberKind = 'integer' | 'decimal';

export interface FieldState {
  /** What the field shows. */
  text: string;
  /** What is stored. */
  value: number;
}

const INTEGER_RE = /^\d*$/;
const DECIMAL_RE = /^\d*\.?\d*$/;

/**
 * The field after the user changed its text to `typed`:
 * - text that does not begin with a number empties the field (an integer field then stores 0,
 *   a decimal field keeps its stored value);
 * - an integer field takes digits only, the decimal field digits with at most one point;
 *   anything else is ignored and the field stays as it was;
 * - an integer field stores and shows its whole-number reading (0 when none); the decimal
 *   field shows the text as typed and stores its reading, keeping the value when empty.
 */
export function typeIntoField(kind: NumberKind, current: FieldState, typed: string): FieldState {
  if (typed !== '' && Number.isNaN(Number.parseFloat(typed))) {
    return kind === 'integer' ? { text: '0', value: 0 } : { text: '', value: current.value };
  }
  if (!(kind === 'integer' ? INTEGER_RE : DECIMAL_RE).test(typed)) return current;
  if (kind === 'integer') {
    const value = typed === '' ? 0 : Number.parseInt(typed, 10);
    return { text: String(value), value };
  }
  if (typed === '') return { text: '', value: current.value };
  const value = Number.parseFloat(typed);
  return { text: typed, value: Number.isNaN(value) ? current.value : value };
}
