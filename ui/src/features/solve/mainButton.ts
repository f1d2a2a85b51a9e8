import type { SolvingMetadata } from '../../app/solverSlice';

export type SolveState = 'idle' | 'solving' | 'stopping';

/** Idle: the host's solver has exited; solving: started and not asked to stop; else stopping. */
export function solveState(meta: Pick<SolvingMetadata, 'running' | 'exitFlag'>): SolveState {
  if (meta.exitFlag) return 'idle';
  return meta.running ? 'solving' : 'stopping';
}

/** Exploitability for the panel: capped at 100, two decimals. */
export function exploitabilityText(percent: number): string {
  const v = Number.isFinite(percent) ? Math.min(Math.max(percent, 0), 100) : 0;
  return `${v.toFixed(2)}%`;
}

/**
 * How close to its target, in points of the pot, a tree counts as solved to it: the host then
 * solves it on until stopped rather than towards the target, which it could not show reaching.
 */
export const SOLVED_WITHIN = 0.02;

/** Whether a tree at `exploitability` (percent of the pot, null: not measured) is solved to `target`. */
export function solvedToTarget(exploitability: number | null, target: number): boolean {
  return exploitability !== null && Number.isFinite(exploitability) && exploitability - SOLVED_WITHIN < target;
}

/** A figure not to be shown as a number: being measured (a solve runs), or nothing to show. */
export type Pending = 'measuring' | 'none';

export interface ProgressView {
  /** Milliseconds left, or why there is no figure. */
  timeLeft: number | Pending;
  /** Percent of the pot, or why there is no figure. */
  exploitability: number | Pending;
  /** What to say about the target, if anything. */
  note: 'belowTargetRunning' | 'targetReached' | null;
}

/**
 * What the progress figures read. A figure the host has not measured reads "measuring"
 * while a solve runs and nothing (a dash) otherwise; no remaining time is shown once a
 * solve is asked to stop. A solve started on a tree already solved to its target runs until stopped,
 * and an idle tree solved to its target has reached it (`target` in percent of the pot).
 */
export function progressView(meta: SolvingMetadata, target: number): ProgressView {
  const state = solveState(meta);
  const pending: Pending = state === 'idle' ? 'none' : 'measuring';
  const exploitability = meta.exploitability !== null && Number.isFinite(meta.exploitability) ? meta.exploitability : pending;
  let note: ProgressView['note'] = null;
  if (state === 'solving' && meta.startedBelowTarget) note = 'belowTargetRunning';
  else if (state === 'idle' && typeof exploitability === 'number' && solvedToTarget(exploitability, target)) note = 'targetReached';
  return {
    // Once Stop is pressed the estimate no longer means anything.
    timeLeft: state !== 'solving' ? 'none' : meta.timeLeft !== null && Number.isFinite(meta.timeLeft) ? meta.timeLeft : 'measuring',
    exploitability,
    note,
  };
}
