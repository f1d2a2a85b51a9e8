import { describe, expect, it } from 'vitest';
import { readNumber, type NumberKind } from './numberInput';

describe('number field reading', () => {
  it.each<[string, NumberKind, string, number]>([
    ['digits', 'integer', '250', 250],
    ['a leading zero', 'integer', '05', 5],
    ['spaces around', 'integer', ' 12 ', 12],
    ['a minus sign is not a whole number of chips', 'integer', '-10', NaN],
    ['letters after digits', 'integer', '12a', NaN],
    ['letters alone', 'integer', 'x', NaN],
    ['a decimal point in an integer field', 'integer', '5.5', NaN],
    ['nothing', 'integer', '', NaN],
    ['a decimal', 'decimal', '0.25', 0.25],
    ['"0." as typed so far', 'decimal', '0.', 0],
    ['".5"', 'decimal', '.5', 0.5],
    ['a lone point', 'decimal', '.', NaN],
    ['two points', 'decimal', '0.5.', NaN],
    ['letters', 'decimal', 'abc', NaN],
    ['a negative decimal', 'decimal', '-0.5', NaN],
    ['nothing', 'decimal', '', NaN],
  ])('%s: %s "%s" reads %s', (_, kind, text, expected) => {
    expect(readNumber(kind, text)).toBe(expected);
  });
});
