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
