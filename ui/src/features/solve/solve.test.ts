import { describe, expect, it } from 'vitest';
import { durationText } from './duration';
import { exploitabilityText, solveState } from './mainButton';

describe('durations', () => {
  it.each([
    [3_600_000, 'solve.hours', { hours: 1, minutes: '00' }],
    [3_900_000, 'solve.hours', { hours: 1, minutes: '05' }],
    [187_000, 'solve.mins', { minutes: 3, seconds: '07' }],
    [59_000, 'solve.secs', { count: 59 }],
    [59_999, 'solve.secs', { count: 59 }],
    [0, 'solve.secs', { count: 0 }],
    [-5, 'solve.secs', { count: 0 }],
    [NaN, 'solve.secs', { count: 0 }],
    // 1000 hours and more would not fit: the hours read 0 and the minutes show.
    [1000 * 3_600_000 + 61_000, 'solve.mins', { minutes: 1, seconds: '01' }],
  ])('%s ms', (ms, key, values) => {
    expect(durationText(ms)).toEqual({ key, values });
  });
});

describe('solve state and exploitability', () => {
  it.each([
    [{ running: false, exitFlag: true }, 'idle'],
    [{ running: true, exitFlag: false }, 'solving'],
    [{ running: false, exitFlag: false }, 'stopping'],
  ] as const)('%o is %s', (meta, state) => {
    expect(solveState(meta)).toBe(state);
  });

  it.each([[0.523, '0.52%'], [250, '100.00%'], [100, '100.00%'], [0, '0.00%'], [NaN, '0.00%']])('%s reads %s', (v, text) => {
    expect(exploitabilityText(v)).toBe(text);
  });
});
