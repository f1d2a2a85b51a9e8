import { describe, expect, it } from 'vitest';
import type { OpenedReport, ReportFlop } from '../../bridge/protocol';
import { parseCard } from '../../cards/cards';
import {
  categoryBars, filterRows, labelColors, nodeLabels, NO_FILTERS, reportCsv, reportRows, sortRows, stripRows, weightedTotals,
  type ReportFilters, type ReportSort,
} from './reportModel';
import { textures } from './textures';

const board = (text: string) => text.split(' ').map((c) => parseCard(c)!);

function flop(text: string, weight: number, oop: [string, number][], ip: [string, number][] = [], more: Partial<ReportFlop> = {}): ReportFlop {
  return {
    flop: text, board: board(text), weight, status: 'done', iterations: 40, exploitability: 0.5, seconds: 2, peakRss: 1,
    oopEv: 5, ipEv: 5, oopEquity: 0.5, error: null,
    actions: { oopRoot: oop.map(([label, frequency]) => ({ label, frequency })), ipAfterCheck: ip.map(([label, frequency]) => ({ label, frequency })) },
    solution: null,
    ...more,
  };
}

// Five flops of the batch tool's own report test, with a failed one; totals worked out by hand there and here.
const FLOPS: ReportFlop[] = [
  flop('Qs Jh 2h', 12, [['Check', 0.6], ['Bet 33', 0.3], ['All-In', 0.1]], [['Check', 0.5], ['Bet 33', 0.5]], { oopEv: 4, ipEv: 6, oopEquity: 0.45 }),
  flop('7s 7h 2d', 12, [['Check', 0.2], ['Bet 33', 0.8]], [['Check', 1], ['Bet 33', 0]], { oopEv: 6, ipEv: 4, oopEquity: 0.55 }),
  flop('Ks 9h 3d', 24, [['Check', 1], ['Bet 33', 0], ['All-In', 0]], [['Check', 0.25], ['Bet 33', 0.75]], { oopEv: 5, ipEv: 5, oopEquity: 0.5 }),
  flop('9h 8h 7h', 4, [], [], { status: 'failed', iterations: null, exploitability: null, oopEv: null, ipEv: null, oopEquity: null, error: 'too big' }),
  flop('Ah Th 4h', 4, [['Check', 0.5], ['Bet 33', 0.5]], [], { oopEv: 8, ipEv: null, oopEquity: 0.7 }),
];
const REPORT: OpenedReport = {
  version: 1, created: '2025-01-31T18:04:05Z', spot: {} as OpenedReport['spot'], flopSet: { flops: 6, weight: 80 }, flops: FLOPS,
};
const ROWS = reportRows(REPORT);
const flops = (rows: { flop: ReportFlop }[]) => rows.map((r) => r.flop.flop);

describe('textures', () => {
  it.each([
    ['Qs Jh 2h', { highCard: 'Q', suitPattern: 'twoTone', pairing: 'unpaired', connectedness: 'connected' }],
    ['7s 7h 2d', { highCard: '7', suitPattern: 'rainbow', pairing: 'paired', connectedness: 'disconnected' }],
    ['9h 8h 7h', { highCard: '9', suitPattern: 'monotone', pairing: 'unpaired', connectedness: 'straightPossible' }],
    ['Ah 4d 2c', { highCard: 'A', suitPattern: 'rainbow', pairing: 'unpaired', connectedness: 'straightPossible' }], // the wheel
    ['Ks 9h 3d', { highCard: 'K', suitPattern: 'rainbow', pairing: 'unpaired', connectedness: 'gapped' }],
    ['As Kh 2d', { highCard: 'A', suitPattern: 'rainbow', pairing: 'unpaired', connectedness: 'connected' }], // A–2 and A–K
    ['8s 8h 8d', { highCard: '8', suitPattern: 'rainbow', pairing: 'trips', connectedness: 'disconnected' }],
    ['Ks Th 4d', { highCard: 'K', suitPattern: 'rainbow', pairing: 'unpaired', connectedness: 'gapped' }],
    ['Ks 7h 2d', { highCard: 'K', suitPattern: 'rainbow', pairing: 'unpaired', connectedness: 'disconnected' }], // five and six apart
  ])('%s', (text, expected) => {
    expect(textures(board(text))).toEqual(expected);
  });
});

describe('sorting', () => {
  it.each<[string, ReportSort | null, 'oopRoot' | 'ipAfterCheck', string[]]>([
    ['the file order', null, 'oopRoot', ['Qs Jh 2h', '7s 7h 2d', 'Ks 9h 3d', '9h 8h 7h', 'Ah Th 4h']],
    ['by check, most first; the failed flop last', { column: 'action:Check', descending: true }, 'oopRoot', ['Ks 9h 3d', 'Qs Jh 2h', 'Ah Th 4h', '7s 7h 2d', '9h 8h 7h']],
    ['by check, least first; the failed flop still last', { column: 'action:Check', descending: false }, 'oopRoot', ['7s 7h 2d', 'Ah Th 4h', 'Qs Jh 2h', 'Ks 9h 3d', '9h 8h 7h']],
    // An action a flop does not have counts 0 there; ties keep the file order.
    ['by all-in', { column: 'action:All-In', descending: true }, 'oopRoot', ['Qs Jh 2h', '7s 7h 2d', 'Ks 9h 3d', 'Ah Th 4h', '9h 8h 7h']],
    // Ah Th 4h has no IP decision after a check: last, with the failed flop.
    ['by IP betting after a check', { column: 'action:Bet 33', descending: true }, 'ipAfterCheck', ['Ks 9h 3d', 'Qs Jh 2h', '7s 7h 2d', '9h 8h 7h', 'Ah Th 4h']],
    ['by weight', { column: 'weight', descending: true }, 'oopRoot', ['Ks 9h 3d', 'Qs Jh 2h', '7s 7h 2d', '9h 8h 7h', 'Ah Th 4h']],
    ['by IP EV, where one is unknown', { column: 'ipEv', descending: false }, 'oopRoot', ['7s 7h 2d', 'Ks 9h 3d', 'Qs Jh 2h', '9h 8h 7h', 'Ah Th 4h']],
    ['by the cards, highest first', { column: 'flop', descending: true }, 'oopRoot', ['Ah Th 4h', 'Ks 9h 3d', 'Qs Jh 2h', '9h 8h 7h', '7s 7h 2d']],
    ['by the cards, lowest first', { column: 'flop', descending: false }, 'oopRoot', ['7s 7h 2d', '9h 8h 7h', 'Qs Jh 2h', 'Ks 9h 3d', 'Ah Th 4h']],
  ])('%s', (_, sort, node, expected) => {
    expect(flops(sortRows(ROWS, sort, node))).toEqual(expected);
  });
});

describe('filters', () => {
  it.each<[string, Partial<ReportFilters>, string[]]>([
    ['none', {}, ['Qs Jh 2h', '7s 7h 2d', 'Ks 9h 3d', '9h 8h 7h', 'Ah Th 4h']],
    ['monotone', { suitPattern: ['monotone'] }, ['9h 8h 7h', 'Ah Th 4h']],
    ['monotone or rainbow', { suitPattern: ['monotone', 'rainbow'] }, ['7s 7h 2d', 'Ks 9h 3d', '9h 8h 7h', 'Ah Th 4h']],
    ['paired', { pairing: ['paired'] }, ['7s 7h 2d']],
    ['high cards A and K', { highCard: ['A', 'K'] }, ['Ks 9h 3d', 'Ah Th 4h']],
    ['unpaired rainbow (both must hold)', { suitPattern: ['rainbow'], pairing: ['unpaired'] }, ['Ks 9h 3d']],
    ['connected', { connectedness: ['connected'] }, ['Qs Jh 2h']],
    ['a category no flop has', { pairing: ['trips'] }, []],
  ])('%s', (_, filters, expected) => {
    expect(flops(filterRows(ROWS, { ...NO_FILTERS, ...filters }))).toEqual(expected);
  });
});

describe('weighted totals', () => {
  const labels = nodeLabels(ROWS, 'oopRoot');
  it('lists each node label once, in the order the flops give them', () => {
    expect(labels).toEqual(['Check', 'Bet 33', 'All-In']);
    expect(nodeLabels(ROWS, 'ipAfterCheck')).toEqual(['Check', 'Bet 33']);
  });

  it.each<[string, Partial<ReportFilters>, 'oopRoot' | 'ipAfterCheck', { flops: number; weight: number; frequencies: Record<string, number>; oopEv: number | null; ipEv: number | null }]>([
    // Weights 12, 12, 24, 4 (the failed flop counts nowhere; a flop without the all-in counts it as 0).
    ['everything at OOP\'s root', {}, 'oopRoot', {
      flops: 4, weight: 52,
      frequencies: { Check: (12 * 0.6 + 12 * 0.2 + 24 * 1 + 4 * 0.5) / 52, 'Bet 33': (12 * 0.3 + 12 * 0.8 + 4 * 0.5) / 52, 'All-In': (12 * 0.1) / 52 },
      oopEv: (12 * 4 + 12 * 6 + 24 * 5 + 4 * 8) / 52, ipEv: (12 * 6 + 12 * 4 + 24 * 5) / 48,
    }],
    // Ah Th 4h has no IP decision: its weight counts for the EVs, not for IP's frequencies.
    ['everything at IP after a check', {}, 'ipAfterCheck', {
      flops: 4, weight: 52,
      frequencies: { Check: (12 * 0.5 + 12 * 1 + 24 * 0.25) / 48, 'Bet 33': (12 * 0.5 + 24 * 0.75) / 48 },
      oopEv: (12 * 4 + 12 * 6 + 24 * 5 + 4 * 8) / 52, ipEv: (12 * 6 + 12 * 4 + 24 * 5) / 48,
    }],
    ['monotone boards only', { suitPattern: ['monotone'] }, 'oopRoot', {
      flops: 1, weight: 4, frequencies: { Check: 0.5, 'Bet 33': 0.5, 'All-In': 0 }, oopEv: 8, ipEv: null,
    }],
    ['rainbow boards only', { suitPattern: ['rainbow'] }, 'oopRoot', {
      flops: 2, weight: 36, frequencies: { Check: (12 * 0.2 + 24 * 1) / 36, 'Bet 33': (12 * 0.8) / 36, 'All-In': 0 }, oopEv: (12 * 6 + 24 * 5) / 36, ipEv: (12 * 4 + 24 * 5) / 36,
    }],
    ['nothing shown', { pairing: ['trips'] }, 'oopRoot', { flops: 0, weight: 0, frequencies: { Check: 0, 'Bet 33': 0, 'All-In': 0 }, oopEv: null, ipEv: null }],
  ])('%s', (_, filters, node, expected) => {
    const nodeLabelsHere = node === 'oopRoot' ? labels : nodeLabels(ROWS, node);
    const totals = weightedTotals(filterRows(ROWS, { ...NO_FILTERS, ...filters }), node, nodeLabelsHere);
    expect(totals.flops).toBe(expected.flops);
    expect(totals.weight).toBe(expected.weight);
    for (const [label, f] of Object.entries(expected.frequencies)) expect(totals.frequencies[label], label).toBeCloseTo(f, 12);
    if (expected.oopEv === null) expect(totals.figures.oopEv).toBeNull();
    else expect(totals.figures.oopEv).toBeCloseTo(expected.oopEv, 12);
    if (expected.ipEv === null) expect(totals.figures.ipEv).toBeNull();
    else expect(totals.figures.ipEv).toBeCloseTo(expected.ipEv, 12);
  });

  it('stacks one bar per suit pattern that has a flop, with that pattern\'s totals', () => {
    const bars = categoryBars(ROWS, 'suitPattern', 'oopRoot', labels);
    expect(bars.map((b) => [b.category, b.totals.flops, b.totals.weight])).toEqual([
      ['monotone', 1, 4], ['twoTone', 1, 12], ['rainbow', 2, 36],
    ]);
    expect(bars[2].totals.frequencies.Check).toBeCloseTo((12 * 0.2 + 24) / 36, 12);
  });

  it('puts the flops of the strip in the order of the chosen action, without the failed one', () => {
    expect(flops(stripRows(ROWS, 'oopRoot', 'Bet 33'))).toEqual(['7s 7h 2d', 'Ah Th 4h', 'Qs Jh 2h', 'Ks 9h 3d']);
  });
});

describe('colours and CSV', () => {
  it('colours labels as the solution browser colours the same actions', () => {
    expect(labelColors(['Check', 'Bet 33', 'Bet 75', 'All-In', 'Donk'])).toEqual([
      'var(--check-color)', 'var(--bet-four-color)', 'var(--bet-seven-color)', 'var(--all-in-color)', 'var(--background-four-color)',
    ]);
  });

  it('writes the shown rows with the batch tool\'s columns, empty where a flop has no value', () => {
    const shown = filterRows(ROWS, { ...NO_FILTERS, suitPattern: ['monotone'] });
    const lines = reportCsv(shown, ROWS).split('\r\n');
    expect(lines[0]).toBe('flop,weight,status,iterations,exploitability,seconds,peak_rss,oop_ev,ip_ev,oop_equity,error,'
      + 'high_card,suit_pattern,pairing,connectedness,oop_root:Check,oop_root:Bet 33,oop_root:All-In,ip_after_check:Check,ip_after_check:Bet 33');
    expect(lines[1]).toBe('9h 8h 7h,4,failed,,,2,1,,,,too big,9,monotone,unpaired,straight possible,,,,,');
    expect(lines[2]).toBe('Ah Th 4h,4,done,40,0.5,2,1,8,,0.7,,A,monotone,unpaired,gapped,0.5,0.5,,,');
    expect(lines.slice(3)).toEqual(['']);
  });
});
