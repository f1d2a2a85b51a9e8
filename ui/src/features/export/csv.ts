// The active node as a spreadsheet: one row per combination in the player's range.
import { NodeKind, PostFlopAction, type GameNode, type PlayerActionNode } from '../../bridge/protocol';
import { CANONICAL_LIST } from '../../cards/hands';
import { cardText, isCardValue } from '../../cards/cards';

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

const STEP_CODES: Record<number, string> = {
  [PostFlopAction.FOLD]: 'f',
  [PostFlopAction.CHECK]: 'x',
  [PostFlopAction.CALL]: 'c',
  [PostFlopAction.BET]: 'b',
  [PostFlopAction.RAISE]: 'r',
  [PostFlopAction.SHORT_ALL_IN]: 'ai',
  [PostFlopAction.ALL_IN]: 'ai',
};

/**
 * The line of play up to node `index`, one short code per step: x check, f fold, c call,
 * b14 bet 14, r39 raise to 39, ai50 all-in, and the card dealt at a chance node ("2c").
 */
export function lineCodes(nodes: readonly GameNode[], history: readonly number[], index: number): string[] {
  const out: string[] = [];
  for (let i = 0; i < index && i < history.length; i++) {
    const n = nodes[i];
    const choice = history[i];
    if (n?.kind === NodeKind.PLAYER) {
      const a = n.actions?.[choice];
      if (!a) break;
      const code = STEP_CODES[a.action] ?? 'a';
      out.push(a.action === PostFlopAction.FOLD || a.action === PostFlopAction.CHECK || a.action === PostFlopAction.CALL ? code : `${code}${Math.round(a.bet)}`);
    } else if (n?.kind === NodeKind.CHANCE && isCardValue(choice)) {
      out.push(cardText(choice));
    } else {
      break;
    }
  }
  return out;
}

/**
 * A file name for node `index` of the line: the board, the node's number as the interface
 * shows it ("Node 2"), the acting player and the line that leads there, e.g.
 * "kestrune-AhJhTd-node2-ip-x.csv" (the root: "kestrune-AhJhTd-node1-oop-root.csv").
 */
export function csvFileName(board: readonly number[], node: PlayerActionNode, index: number, line: readonly string[]): string {
  const cards = board.filter(isCardValue).map(cardText).join('') || 'board';
  return `kestrune-${cards}-node${index + 1}-${node.player === 1 ? 'ip' : 'oop'}-${line.length ? line.join('-') : 'root'}.csv`;
}
