// Durations of a solve as the game-information panel shows them.

/** The translation key and values for a duration. */
export interface DurationText {
  key: 'solve.hours' | 'solve.mins' | 'solve.secs';
  values: Record<string, string | number>;
}

const twoDigits = (n: number) => String(n).padStart(2, '0');
/** Parts of four digits or more would not fit the pill: they read 0. */
const fit = (n: number) => (n >= 1000 ? 0 : n);

/**
 * `ms` milliseconds (negative or non-finite counts as 0) as hours and minutes
 * ("1:05 Hours"), minutes and seconds ("3:07 Mins") or seconds ("42 Secs").
 */
export function durationText(ms: number): DurationText {
  const s = Number.isFinite(ms) && ms > 0 ? Math.floor(ms / 1000) : 0;
  const hours = fit(Math.floor(s / 3600));
  const minutes = fit(Math.floor((s % 3600) / 60));
  const seconds = fit(s % 60);
  if (hours > 0) return { key: 'solve.hours', values: { hours, minutes: twoDigits(minutes) } };
  if (minutes > 0) return { key: 'solve.mins', values: { minutes, seconds: twoDigits(seconds) } };
  return { key: 'solve.secs', values: { count: seconds } };
}
