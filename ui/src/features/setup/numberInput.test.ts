import { describe, expect, it } from 'vitest';
import { typeIntoField, type FieldState, type NumberKind } from './numberInput';

describe('number field typing rules', () => {
  it.each<[string, NumberKind, FieldState, string, FieldState]>([
    ['"x" in an integer field shows 0', 'integer', { text: '25', value: 25 }, 'x', { text: '0', value: 0 }],
    ['"12a" is ignored and keeps 12', 'integer', { text: '12', value: 12 }, '12a', { text: '12', value: 12 }],
    ['digits are stored as their number', 'integer', { text: '2', value: 2 }, '250', { text: '250', value: 250 }],
    ['a leading zero is dropped', 'integer', { text: '0', value: 0 }, '05', { text: '5', value: 5 }],
    ['emptying an integer field stores 0', 'integer', { text: '7', value: 7 }, '', { text: '0', value: 0 }],
    ['a decimal point is refused in an integer field', 'integer', { text: '5', value: 5 }, '5.5', { text: '5', value: 5 }],
    ['a minus sign is refused', 'integer', { text: '5', value: 5 }, '-5', { text: '5', value: 5 }],
    ['a lone "." empties the decimal field and keeps its value', 'decimal', { text: '', value: 0.5 }, '.', { text: '', value: 0.5 }],
    ['"0." is shown as typed and stores 0', 'decimal', { text: '0', value: 0 }, '0.', { text: '0.', value: 0 }],
    ['a second point is refused', 'decimal', { text: '0.5', value: 0.5 }, '0.5.', { text: '0.5', value: 0.5 }],
    ['a decimal is stored', 'decimal', { text: '0.', value: 0 }, '0.25', { text: '0.25', value: 0.25 }],
    ['".5" begins with a number', 'decimal', { text: '', value: 1 }, '.5', { text: '.5', value: 0.5 }],
    ['emptying the decimal field keeps its value', 'decimal', { text: '3', value: 3 }, '', { text: '', value: 3 }],
    ['letters empty the decimal field and keep its value', 'decimal', { text: '3', value: 3 }, 'abc', { text: '', value: 3 }],
  ])('%s', (_, kind, current, typed, expected) => {
    expect(typeIntoField(kind, current, typed)).toEqual(expected);
  });
});
