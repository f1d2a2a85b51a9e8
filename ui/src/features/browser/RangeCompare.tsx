import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../app/hooks';
import type { PlayerActionNode } from '../../bridge/protocol';
import { actionColors, actionText, actionTextColors } from './actions';
import { barShare, compact, percent1, percentCompact } from './format';
import { HandGrid } from './HandGrid';
import { evShare, maxComboEvOf, selectPlayerNodes } from './selectors';
import { FigureBar } from './StrategyBar';
import { useElementSize } from './useElementSize';

const STACK_BELOW_PX = 900;

function PlayerSummary({ node, title }: { node: PlayerActionNode | null; title: string }) {
  const { t } = useTranslation();
  const colors = useMemo(() => actionColors(node?.actions ?? []), [node]);
  const textColors = useMemo(() => actionTextColors(node?.actions ?? []), [node]);
  if (!node) return <div className="summary-player"><h4>{title}</h4></div>;
  const e = node.equities ?? { ev: 0, eq: 0, eqr: 0 };
  return (
    <div className="summary-player" role="group" aria-label={title}>
      <h4>{title}</h4>
      <div className="summary-figure"><span>{t('browser.combos')}</span><FigureBar text={(node.combos ?? 0).toFixed(1)} share={(node.combos ?? 0) / 1326} color="var(--primary-color)" /></div>
      <div className="summary-figure"><span>{t('browser.ev')}</span><FigureBar text={compact(e.ev)} share={evShare(e.ev, maxComboEvOf(node))} color="var(--ev-color)" /></div>
      <div className="summary-figure"><span>{t('browser.eq')}</span><FigureBar text={percent1(e.eq)} share={e.eq} color="var(--eq-color)" /></div>
      <div className="summary-figure"><span>{t('browser.eqr')}</span><FigureBar text={percentCompact(e.eqr)} share={barShare(e.eqr)} color="var(--eqr-color)" /></div>
      <div className="summary-actions">
        {node.actions.map((a, i) => (
          <div key={i} className="summary-action" style={{ borderColor: colors[i] }}>
            <span style={{ color: textColors[i] }}>{actionText(a, t)}</span>
            <span>{percent1(node.strategies?.[i]?.weight ?? 0)}</span>
          </div>
        ))}
      </div>
    </div>
  );
}

/** Both players' latest ranges side by side (stacked when narrow), with a summary between. */
export function RangeCompare() {
  const { t } = useTranslation();
  const players = useAppSelector(selectPlayerNodes);
  const mode = useAppSelector((s) => s.browser.gridMode);
  const view = useAppSelector((s) => s.browser.gridView);
  const [box, size] = useElementSize<HTMLDivElement>();
  const stacked = size.width > 0 && size.width < STACK_BELOW_PX;
  const oopTitle = t('browser.outOfPosition');
  const ipTitle = t('browser.inPosition');
  const summary = (
    <div className="range-summary-panel">
      <PlayerSummary node={players.oop} title={oopTitle} />
      <PlayerSummary node={players.ip} title={ipTitle} />
    </div>
  );
  const grid = (p: 0 | 1) => (
    <div className="compare-grid">
      <h4>{p === 0 ? oopTitle : ipTitle}</h4>
      <HandGrid node={p === 0 ? players.oop : players.ip} mode={mode} view={view} interactive={players.acting === p} label={p === 0 ? oopTitle : ipTitle} />
    </div>
  );
  return (
    <div className={`range-compare${stacked ? ' stacked' : ''}`} ref={box}>
      {stacked ? (
        <>{summary}{grid(0)}{grid(1)}</>
      ) : (
        <>{grid(0)}{summary}{grid(1)}</>
      )}
    </div>
  );
}
