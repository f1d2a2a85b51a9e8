// The active node as a spreadsheet: one row per combination in the player's range.
import type { PlayerActionNode } from '../../bridge/protocol';
import { CANONICAL_LIST } from '../../cards/hands';
import { cardText } from '../../cards/cards';

/** A number with a dot decimal whatever the interface language; up to six fraction digits. */
export function csvNumber(v: number): string {
  if (!Number.isFinite(v)) return '0';
  const s = String(Number(v.toFixed(6)));
  return s === '-0' ? '0' : s;
}

/** A field quoted when it holds a comma, quote or line break. */
export function csvField(text: string): string {
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/**
 * The CSV text of a decision node: a header row (Hand, Weight, one column per
 * action labelled by `actionLabel`, EV, EQ, EQR), then one row per combination
 * that has a strategy, in canonical order. Frequencies, weight, EQ and EQR are
 * fractions (1 = 100 %), EV in chips. Lines end with CRLF.
 */
export function nodeCsv(node: PlayerActionNode, actionLabel: (index: number) => string): string {
  const actions = node.actions ?? [];
  const header = ['Hand', 'Weight', ...actions.map((_, i) => actionLabel(i)), 'EV', 'EQ', 'EQR'];
  const lines = [header.map(csvField).join(',')];
  (node.canonicalRange ?? []).forEach((c, k) => {
    if (!c?.strategies?.length) return;
    const index = c.canonicalHandIndex ?? k;
    const combo = CANONICAL_LIST[index];
    if (!combo) return;
    const e = c.equities ?? { ev: 0, eq: 0, eqr: 0 };
    lines.push([
      cardText(combo[0]) + cardText(combo[1]),
      csvNumber(c.weight),
      ...actions.map((_, i) => csvNumber(c.strategies[i]?.weight ?? 0)),
      csvNumber(e.ev),
      csvNumber(e.eq),
      csvNumber(e.eqr),
    ].join(','));
  });
  return lines.join('\r\n') + '\r\n';
}

/** A file name for the node: the line of play's depth and the acting player. */
export function csvFileName(node: PlayerActionNode, depth: number): string {
  return `kestrune-node-${depth}-${node.player === 1 ? 'ip' : 'oop'}.csv`;
}
