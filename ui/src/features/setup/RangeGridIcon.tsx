import { isoHandAtCell, isoHandWeight } from '../../cards/hands';

/** A 13 × 13 miniature of a range: one square per starting hand, brighter with more weight. */
export function RangeGridIcon({ weights }: { weights: readonly number[] }) {
  const cells = [];
  for (let r = 0; r < 13; r++) {
    for (let c = 0; c < 13; c++) {
      const w = isoHandWeight(weights, isoHandAtCell(r, c));
      cells.push(
        <rect key={`${r}-${c}`} x={c * 4} y={r * 4} width={3.4} height={3.4} fill={w > 0 ? 'var(--primary-color)' : 'var(--background-color)'} opacity={w > 0 ? 0.35 + 0.65 * w : 1} />,
      );
    }
  }
  return (
    <svg className="range-grid-icon" viewBox="0 0 52 52" width="52" height="52" aria-hidden="true">
      {cells}
    </svg>
  );
}
