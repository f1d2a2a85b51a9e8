import { strategyShares } from './modes';

/** A horizontal bar split into the strategy's action shares, in the actions' colours. */
export function StrategyBar({ strategies, colors, className = '' }: {
  strategies: readonly { weight: number }[] | undefined; colors: readonly string[]; className?: string;
}) {
  return (
    <div className={`strategy-bar ${className}`} aria-hidden="true">
      {strategyShares(strategies).map((s, i) => (
        <div key={i} style={{ flexBasis: `${s * 100}%`, background: colors[i] }} />
      ))}
    </div>
  );
}

/** A figure with a thin bar under it, filled to `share` (0…1) in `color`. */
export function FigureBar({ text, share, color }: { text: string; share: number; color: string }) {
  const w = Number.isFinite(share) ? Math.min(Math.max(share, 0), 1) : 0;
  return (
    <div className="figure-bar">
      <span>{text}</span>
      <div className="figure-bar-track"><div style={{ width: `${w * 100}%`, background: color }} /></div>
    </div>
  );
}
