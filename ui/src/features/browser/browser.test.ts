import { describe, expect, it } from 'vitest';
import { NodeKind, PostFlopAction as A, type JsGameNode } from '../../bridge/protocol';
import { actionColor } from './actions';
import { squareColumns } from './CombinationPanel';
import { chartPoints, yRange } from './equityChart';
import { cellFigure } from './format';
import { heatRgb } from './heat';
import { blockedCards } from './LineStrip';
import { ChartMode, GridMode, heatScale } from './modes';
import { annotateNodes } from './nodeRefresh';
import { evRangeOf, latestDecisionIdx } from './selectors';
import { decisionNode, withClasses } from './testing/nodes';

const acts = (...kinds: A[]) => kinds.map((action) => ({ action }));

describe('action colours', () => {
  it.each([
    ['check, two bets, all-in', acts(A.CHECK, A.BET, A.BET, A.ALL_IN), [
      'var(--check-color)', 'var(--bet-one-color)', 'var(--bet-two-color)', 'var(--all-in-color)',
    ]],
    ['fold, call, raise, short all-in', acts(A.FOLD, A.CALL, A.RAISE, A.SHORT_ALL_IN), [
      'var(--fold-color)', 'var(--call-color)', 'var(--bet-one-color)', 'var(--all-in-color)',
    ]],
    ['bets and raises share one count', acts(A.BET, A.RAISE, A.BET), [
      'var(--bet-one-color)', 'var(--bet-two-color)', 'var(--bet-three-color)',
    ]],
  ])('%s', (_name, actions, expected) => {
    expect(actions.map((_, i) => actionColor(actions, i))).toEqual(expected);
  });

  it('starts the bet colours again after the tenth sizing', () => {
    const actions = acts(A.CHECK, ...Array<A>(10).fill(A.BET), A.RAISE);
    expect(actionColor(actions, 10)).toBe('var(--bet-ten-color)');
    expect(actionColor(actions, 11)).toBe('var(--bet-one-color)');
  });

  it('uses the background for an unknown kind or a missing action', () => {
    expect(actionColor([{ action: 9 as A }], 0)).toBe('var(--background-color)');
    expect(actionColor([], 0)).toBe('var(--background-color)');
  });
});

describe('heat colours', () => {
  it.each([
    ['EQ 50 % is yellow', 50, 0, 100, [255, 200, 0]],
    ['EQ 100 % is green', 100, 0, 100, [0, 200, 0]],
    ['EQ 0 % is red', 0, 0, 100, [255, 0, 0]],
    ['a quarter up is orange', 25, 0, 100, [255, 100, 0]],
    ['three quarters up fades the red', 75, 0, 100, [128, 200, 0]],
    ['values beyond the scale are clamped', 130, 90, 110, [0, 200, 0]],
    ['and below it too', 50, 90, 110, [255, 0, 0]],
    ['a negative EV scale', -5, -10, 10, [255, 100, 0]],
  ])('%s', (_name, v, lo, hi, rgb) => {
    expect(heatRgb(v, lo, hi)).toEqual(rgb);
  });

  it('an empty scale does not divide by zero', () => {
    expect(heatRgb(3, 3, 3)).toEqual([0, 200, 0]);
  });

  it('the EV scale runs over the active starting hands only', () => {
    const node = withClasses(decisionNode(0, [{ action: A.CHECK, bet: 0 }], {}), {
      0: { active: true, equities: { ev: 12, eq: 0, eqr: 0 } },
      5: { active: true, equities: { ev: -3, eq: 0, eqr: 0 } },
      9: { active: false, equities: { ev: -50, eq: 0, eqr: 0 } },
    });
    expect(evRangeOf(node)).toEqual([-3, 12]);
    expect(heatScale(GridMode.EV, evRangeOf(node))).toEqual([-3, 12]);
    expect(heatScale(GridMode.EQR, [0, 0])).toEqual([90, 110]);
    expect(heatScale(GridMode.STRATEGY, [0, 0])).toBeNull();
  });
});

describe('cell figures', () => {
  it.each([
    [12.345, '12'], [1234, '1.2K'], [0.456, '0.46'], [0.01, '0.01'], [0.0099, '0'], [-4, '0'], [NaN, '0'], [99.6, '100'],
  ])('%s reads %s', (v, text) => {
    expect(cellFigure(v)).toBe(text);
  });
});

describe('squares grid columns', () => {
  it.each([
    ['12 combinations, wide panel', 12, 1000, 6],
    ['12 combinations, 5 fit', 12, 830, 4],
    ['6 combinations are capped at half', 6, 2000, 3],
    ['4 suited combinations, 3 fit', 4, 500, 2],
    ['a panel narrower than one square', 12, 100, 1],
    ['a single combination', 1, 1000, 1],
  ])('%s', (_name, n, width, cols) => {
    expect(squareColumns(n, width)).toBe(cols);
  });
});

describe('node refresh bookkeeping', () => {
  const spot = { startingPot: 20, effectiveStack: 100, board: [1, 2, 3] };
  const check = { action: A.CHECK, bet: 0 };
  const bet = (n: number) => ({ action: A.BET, bet: n });
  const call = (n: number) => ({ action: A.CALL, bet: n });
  const raise = (n: number) => ({ action: A.RAISE, bet: n });
  const pa = (player: 0 | 1, actions: Array<{ action: A; bet: number }>): JsGameNode => ({ playerAction: decisionNode(player, actions, {}) });

  it('bet, raise, call: each player puts in only what is new on the street', () => {
    const answer = [
      pa(0, [check, bet(10)]),
      pa(1, [call(10), raise(30)]),
      pa(0, [call(30)]),
      { chance: { kind: NodeKind.CHANCE } } as JsGameNode,
      pa(0, [check, bet(40)]),
    ];
    const nodes = annotateNodes(answer, [1, 1, 0, 7], spot);
    expect(nodes.map((n) => (n.kind === NodeKind.PLAYER ? n.stack : n.kind === NodeKind.CHANCE ? `${n.round} ${n.pot}` : 'T')))
      .toEqual([100, 100, 90, 'Turn 80', 70]);
  });

  it('names rounds by the board: a flop line reaches the turn then the river; a turn board goes to the river', () => {
    const chance = { chance: { kind: NodeKind.CHANCE } } as JsGameNode;
    const rounds = (board: number[], answer: JsGameNode[], history: number[]) =>
      annotateNodes(answer, history, { ...spot, board }).filter((n) => n.kind === NodeKind.CHANCE).map((n) => (n as { round: string }).round);
    expect(rounds([1, 2, 3], [pa(0, [check]), pa(1, [check]), chance, pa(0, [check]), pa(1, [check]), chance], [0, 0, 9, 0, 0]))
      .toEqual(['Turn', 'River']);
    expect(rounds([1, 2, 3, 4], [pa(0, [check]), pa(1, [check]), chance], [0, 0])).toEqual(['River']);
  });

  it('keeps the records it was given unchanged and maps other entries to terminal nodes', () => {
    const root = decisionNode(0, [bet(10)], {});
    const nodes = annotateNodes([{ playerAction: root }, { terminal: { kind: NodeKind.TERMINAL } }], [0], spot);
    expect(root.stack).toBe(0);
    expect(nodes[0]).not.toBe(root);
    expect(nodes[1]).toEqual({ kind: NodeKind.TERMINAL });
  });
});

describe('line of play', () => {
  it('blocks the board and the card dealt at the latest earlier chance node', () => {
    const d = decisionNode(0, [{ action: A.CHECK, bet: 0 }], {});
    const c = { kind: NodeKind.CHANCE } as const;
    const nodes = [d, d, c, d, d, c];
    expect(blockedCards(nodes, [0, 0, 17, 0, 0], [1, 2, 3], 5)).toEqual([1, 2, 3, 17]);
    expect(blockedCards(nodes, [0, 0], [1, 2, 3], 2)).toEqual([1, 2, 3]);
  });

  it('finds the latest decision node of a player at or before an index', () => {
    const o = decisionNode(0, [], {});
    const i = decisionNode(1, [], {});
    const nodes = [o, i, { kind: NodeKind.CHANCE } as const, o];
    expect(latestDecisionIdx(nodes, 2)).toBe(1);
    expect(latestDecisionIdx(nodes, 3, 1)).toBe(1);
    expect(latestDecisionIdx(nodes, 0, 1)).toBe(-1);
  });
});

describe('equity chart', () => {
  it('sorts active hands ascending and spreads them from 0 to 100', () => {
    const node = withClasses(decisionNode(0, [], {}), {
      3: { active: true, equities: { ev: 0, eq: 0.9, eqr: 0 } },
      7: { active: true, equities: { ev: 0, eq: 0.2, eqr: 0 } },
      8: { active: true, equities: { ev: 0, eq: 0.5, eqr: 0 } },
      9: { active: false, equities: { ev: 0, eq: 0.1, eqr: 0 } },
    });
    expect(chartPoints(node, ChartMode.EQ)).toEqual([
      { hand: 7, y: 0.2, x: 0 }, { hand: 8, y: 0.5, x: 50 }, { hand: 3, y: 0.9, x: 100 },
    ]);
  });

  it('puts a single hand in the middle and spans whole numbers on the y axis', () => {
    const node = withClasses(decisionNode(0, [], {}), { 4: { active: true, equities: { ev: 2.4, eq: 0, eqr: 0 } } });
    expect(chartPoints(node, ChartMode.EV)).toEqual([{ hand: 4, y: 2.4, x: 50 }]);
    expect(yRange([[{ x: 0, y: -1.5, hand: 0 }], [{ x: 0, y: 7.2, hand: 1 }]])).toEqual([-2, 9]);
  });
});
