// Batch results files as the interface sees them: the chooser's filter, what a host's answer
// must hold to be shown, and a flop's spot for the set-up menu.
import type { OpenedReport, ReportFlop } from '../../bridge/protocol';
import { deTransformPostFlopStartingParams, type Spot } from '../setup/spot';

/** kestrune-batch's results files, as its examples name them. */
export const REPORT_EXTENSION = '.sqlite';
export const REPORT_PATTERN = `*${REPORT_EXTENSION}`;

/** Whether an answer has the shape of a report: every row with its cards, weight, status and both nodes. */
export function isOpenedReport(v: unknown): v is OpenedReport {
  if (!v || typeof v !== 'object') return false;
  const r = v as Partial<OpenedReport>;
  return !!r.spot && typeof r.spot === 'object' && Array.isArray(r.flops) && r.flops.every((f) =>
    !!f && typeof f.flop === 'string' && Array.isArray(f.board) && f.board.length === 3 && typeof f.weight === 'number'
    && (f.status === 'done' || f.status === 'failed') && !!f.actions && Array.isArray(f.actions.oopRoot) && Array.isArray(f.actions.ipAfterCheck));
}

/** The batch's spot on one of its flops, in interface units: what the set-up menu solves. */
export function flopSpot(report: OpenedReport, flop: ReportFlop): Spot {
  return deTransformPostFlopStartingParams({ ...report.spot, board: [...flop.board] });
}
