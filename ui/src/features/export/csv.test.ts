import { describe, expect, it } from 'vitest';
import { PostFlopAction as A } from '../../bridge/protocol';
import { canonicalIndex } from '../../cards/hands';
import { parseCard } from '../../cards/cards';
import { decisionNode } from '../browser/testing/nodes';
import { NodeKind, type GameNode } from '../../bridge/protocol';
import { csvField, csvFileName, csvNumber, lineCodes, nodeCsv } from './csv';

const idx = (a: string, b: string) => canonicalIndex(parseCard(a)!, parseCard(b)!)!;

describe('CSV of a node', () => {
  const node = decisionNode(0, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 12 }], {
    [idx('Ah', 'Kd')]: { weight: 0.5, freqs: [0.25, 0.75], ev: 10.125, eq: 0.6, eqr: 1.3 },
    [idx('Ac', 'Ah')]: { weight: 1, freqs: [1, 0], ev: -2, eq: 0.95, eqr: 0.9 },
  });
  const labels = ['Check', 'Bet 12'];
  const text = nodeCsv(node, (i) => labels[i]);
  const lines = text.split('\r\n');

  it('has a header and one row per combination in the range, in canonical order', () => {
    expect(lines[0]).toBe('Hand,Weight,Check,Bet 12,EV,EQ,EQR');
    expect(lines.slice(1)).toEqual(['AcAh,1,1,0,-2,0.95,0.9', 'AhKd,0.5,0.25,0.75,10.125,0.6,1.3', '']);
  });

  it('writes dot decimals whatever the locale and quotes awkward fields', () => {
    expect(csvNumber(1234.5678912)).toBe('1234.567891');
    expect(csvNumber(-0.0000001)).toBe('0');
    expect(csvNumber(Infinity)).toBe('0');
    expect(csvField('Raise 1,200')).toBe('"Raise 1,200"');
    expect(csvField('say "hi"')).toBe('"say ""hi"""');
  });
});

describe('CSV file name', () => {
  const root = decisionNode(0, [{ action: A.CHECK, bet: 0 }, { action: A.BET, bet: 14 }], {});
  const ip = decisionNode(1, [{ action: A.FOLD, bet: 0 }, { action: A.CALL, bet: 14 }, { action: A.RAISE, bet: 39.4 }, { action: A.ALL_IN, bet: 50 }], {});
  const chance: GameNode = { kind: NodeKind.CHANCE };
  const river = decisionNode(0, [{ action: A.CHECK, bet: 0 }], {});
  const nodes: GameNode[] = [root, ip, chance, river];
  const board = [parseCard('Ah')!, parseCard('Jh')!, parseCard('Td')!, parseCard('8d')!];

  it.each<[string, number, number[], string]>([
    ['the root', 0, [], 'kestrune-AhJhTd8d-node1-oop-root.csv'],
    ['after a bet, numbered as the interface numbers nodes', 1, [1], 'kestrune-AhJhTd8d-node2-ip-b14.csv'],
    ['through a call and a dealt card', 3, [1, 1, parseCard('2c')!], 'kestrune-AhJhTd8d-node4-oop-b14-c-2c.csv'],
  ])('names %s', (_, index, history, name) => {
    expect(csvFileName(board, nodes[index] as typeof root, index, lineCodes(nodes, history, index))).toBe(name);
  });

  it('codes every kind of step: raises and all-ins with their chips', () => {
    expect(lineCodes([ip], [2], 1)).toEqual(['r39']);
    expect(lineCodes([ip], [3], 1)).toEqual(['ai50']);
    expect(lineCodes([ip], [0], 1)).toEqual(['f']);
  });
});
