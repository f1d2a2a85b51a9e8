import { describe, expect, it } from 'vitest';
import { NodeKind, PostFlopAction as A, type JsGameNode } from '../../bridge/protocol';
import { actionColor } from './actions';
import { squareColumns } from './CombinationPanel';
import { chartPoints, ticks, yRange } from './equityChart';
import { cellFigure } from './format';
import { heatRgb } from './heat';
import { blockedCards } from './LineStrip';
import { ChartMode, GridMode, heatScale } from './modes';
import { annotateNodes } from './nodeRefresh';
import { evRangeOf, latestDecisionIdx } from './selectors';
import { decisionNode, withClasses } from './testing/nodes';

const acts = (...kinds: A[]) => kinds.map((action) => ({ action }));

describe('action colours', () => {
  // Neighbouring bet shades are hard to tell apart: a node's few sizings are spread over the first
  // seven, and beside an all-in over the fourth to seventh (the first ones are nearly its red).
  it.each([
    ['check, two bets, all-in', acts(A.CHECK, A.BET, A.BET, A.ALL_IN), [
      'var(--check-color)', 'var(--bet-four-color)', 'var(--bet-seven-color)', 'var(--all-in-color)',
    ]],
    ['fold, call, raise, short all-in', acts(A.FOLD, A.CALL, A.RAISE, A.SHORT_ALL_IN), [
      'var(--fold-color)', 'var(--call-color)', 'var(--bet-four-color)', 'var(--all-in-color)',
    ]],
    ['one bet without an all-in', acts(A.CHECK, A.BET), ['var(--check-color)', 'var(--bet-one-color)']],
    ['four bets and an all-in', acts(A.BET, A.BET, A.BET, A.BET, A.ALL_IN), [
      'four', 'five', 'six', 'seven',
    ].map((n) => `var(--bet-${n}-color)`).concat('var(--all-in-color)')],
    ['five bets and an all-in take the first shades again', acts(A.BET, A.BET, A.BET, A.BET, A.BET, A.ALL_IN), [
      'one', 'three', 'four', 'six', 'seven',
    ].map((n) => `var(--bet-${n}-color)`).concat('var(--all-in-color)')],
    ['bets and raises share one count', acts(A.BET, A.RAISE, A.BET), [
      'var(--bet-one-color)', 'var(--bet-four-color)', 'var(--bet-seven-color)',
    ]],
    ['four sizings', acts(A.BET, A.BET, A.BET, A.BET), [
      'var(--bet-one-color)', 'var(--bet-three-color)', 'var(--bet-five-color)', 'var(--bet-seven-color)',
    ]],
    ['seven sizings take one shade each', acts(...Array<A>(7).fill(A.BET)), [
      'one', 'two', 'three', 'four', 'five', 'six', 'seven',
    ].map((n) => `var(--bet-${n}-color)`)],
  ])('%s', (_name, actions, expected) => {
    expect(actions.map((_, i) => actionColor(actions, i))).toEqual(expected);
  });

  it('gives eight sizings or more every shade in turn, starting again after the tenth', () => {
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
    // Realisations spread far beyond 90–110 %: a narrow scale paints nearly every hand at an end.
    expect(heatScale(GridMode.EQR, [0, 0])).toEqual([50, 150]);
    expect(heatScale(GridMode.STRATEGY, [0, 0])).toBeNull();
  });
});

describe('cell figures', () => {
  it.each<[number, 'chips' | 'percent', string]>([
    [12.345, 'chips', '12.3'], [123.4, 'chips', '123'], [1234, 'chips', '1.2K'], [0.456, 'chips', '0.456'], [0.01, 'chips', '0.01'],
    [0.0099, 'chips', '0'], [-4, 'chips', '0'], [NaN, 'chips', '0'],
    // Percentages: 104 % and 98 % must not both read 100.
    [104.4, 'percent', '104'], [97.6, 'percent', '98'], [99.6, 'percent', '100'], [5.44, 'percent', '5.4'], [0.456, 'percent', '0.46'],
    [1234, 'percent', '1.2K'],
  ])('%s (%s) reads %s', (v, kind, text) => {
    expect(cellFigure(v, kind)).toBe(text);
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

  it('gives each decision its pot, and each bet and raise its size as the set-up meant it', () => {
    const allIn = (n: number) => ({ action: A.ALL_IN, bet: n });
    const answer = [
      pa(0, [check, bet(10), allIn(100)]),
      pa(1, [{ action: A.FOLD, bet: 0 }, call(10), raise(30), allIn(100)]),
      pa(0, [call(30)]),
      { chance: { kind: NodeKind.CHANCE } } as JsGameNode,
      pa(0, [check, bet(40)]),
    ];
    const nodes = annotateNodes(answer, [1, 2, 0, 7], spot);
    const decisions = nodes.filter((n) => n.kind === NodeKind.PLAYER) as Array<{ pot?: number; sizes?: (number | null)[] }>;
    expect(decisions.map((n) => n.pot)).toEqual([20, 30, 60, 80]);
    // A bet against the pot (10 of 20); a raise to 30 facing 10 puts 20 beyond the call into the pot after calling, 40.
    expect(decisions[0].sizes).toEqual([null, 0.5, 5]);
    expect(decisions[1].sizes).toEqual([null, null, 0.5, 2.25]);
    expect(decisions[3].sizes).toEqual([null, 0.5]);
  });

  it('keeps a pot the host sent', () => {
    const node = { ...decisionNode(0, [check], {}), pot: 77 };
    const [shown] = annotateNodes([{ playerAction: node }], [], spot);
    expect((shown as { pot: number }).pot).toBe(77);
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
    // Equity in percent, as the axis reads.
    expect(chartPoints(node, ChartMode.EQ)).toEqual([
      { hand: 7, y: 20, x: 0 }, { hand: 8, y: 50, x: 50 }, { hand: 3, y: 90, x: 100 },
    ]);
  });

  it('puts a single hand in the middle and spans whole numbers on the EV axis', () => {
    const node = withClasses(decisionNode(0, [], {}), { 4: { active: true, equities: { ev: 2.4, eq: 0, eqr: 0 } } });
    expect(chartPoints(node, ChartMode.EV)).toEqual([{ hand: 4, y: 2.4, x: 50 }]);
    expect(yRange([[{ x: 0, y: -1.5, hand: 0 }], [{ x: 0, y: 7.2, hand: 1 }]])).toEqual([-2, 9]);
  });

  it.each<[string, ChartMode, number[], [number, number]]>([
    ['equity always spans 0–100 %', ChartMode.EQ, [12, 64], [0, 100]],
    ['realisation spans at least 0–100 %, in tens', ChartMode.EQR, [40, 131], [0, 140]],
    ['realisation below 0 extends the axis down', ChartMode.EQR, [-12, 80], [-20, 100]],
  ])('%s', (_, mode, ys, range) => {
    expect(yRange([ys.map((y, hand) => ({ x: 0, y, hand }))], mode)).toEqual(range);
  });

  it('puts ticks on round steps', () => {
    expect(ticks(0, 100)).toEqual([0, 20, 40, 60, 80, 100]);
    expect(ticks(-2, 9)).toEqual([-2, 0, 2, 4, 6, 8]);
  });
});
