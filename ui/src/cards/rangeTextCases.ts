// Cases of the range summary writer: weights (starting hands or single combinations, each
// with its weight; everything else 0) and the exact text. Plain data, so that the host's
// writer can be held to the same table.
export interface SummaryCase {
  name: string;
  weights: Array<[string, number]>;
  text: string;
}

export const SUMMARY_CASES: readonly SummaryCase[] = [
  { name: 'pairs, offsuit and suited runs', weights: [['AA', 1], ['KK', 1], ['QQ', 1], ['AKs', 1], ['AKo', 1], ['AQs', 1], ['22', 1]], text: '22, QQ-AA, AKo, AQs-AKs' },
  { name: 'all pairs', weights: ['AA', 'KK', 'QQ', 'JJ', 'TT', '99', '88', '77', '66', '55', '44', '33', '22'].map((h) => [h, 1]), text: '22-AA' },
  { name: 'a single offsuit hand', weights: [['32o', 1]], text: '32o' },
  { name: 'runs inside one row', weights: [['A2o', 1], ['A3o', 1], ['A4o', 1], ['A5o', 1], ['K9s', 1], ['KTs', 1], ['KJs', 1], ['KQs', 1], ['77', 1]], text: '77, A2o-A5o, K9s-KQs' },
  { name: 'nothing', weights: [], text: '' },
  { name: 'a weighted starting hand', weights: [['AQs', 0.5]], text: 'AQs:0.5' },
  { name: 'a run breaks where the weight changes', weights: [['AJs', 0.5], ['AQs', 0.5], ['AKs', 1], ['ATs', 0.25]], text: 'ATs:0.25, AJs-AQs:0.5, AKs' },
  { name: 'a single combination', weights: [['AhKh', 1]], text: 'AhKh' },
  { name: 'a starting hand with one combination left out', weights: [['AKs', 1], ['AhKh', 0]], text: 'AcKc, AdKd, AsKs' },
  { name: 'combinations of one hand at different weights', weights: [['AsAd', 0.5], ['AhAc', 1]], text: 'AcAh, AsAd:0.5' },
  { name: 'weights to three decimals', weights: [['22', 0.12345], ['33', 0.1234]], text: '22-33:0.123' },
  { name: 'a weight that rounds to nothing', weights: [['22', 0.0004], ['KK', 1]], text: 'KK' },
];
