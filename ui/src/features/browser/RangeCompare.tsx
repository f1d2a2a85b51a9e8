import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../app/hooks';
import { actionColors, actionText } from './actions';
import { barShare, compact, percent1, percentCompact } from './format';
import { HandGrid } from './HandGrid';
import { evShare, maxComboEvOf, selectNodeRanges, type RangeView } from './selectors';
import { FigureBar } from './StrategyBar';
import { useElementSize } from './useElementSize';

const STACK_BELOW_PX = 900;

function PlayerSummary({ range, title }: { range: RangeView | null; title: string }) {
  const { t } = useTranslation();
  const node = range?.node ?? null;
  const colors = useMemo(() => actionColors(node?.actions ?? []), [node]);
  if (!range) {
    return (
      <div className="summary-player" role="group" aria-label={title}>
        <h4>{title}</h4>
        <p className="summary-missing">{t('browser.rangeUnavailable')}</p>
      </div>
    );
  }
  const e = range.equities ?? { ev: 0, eq: 0, eqr: 0 };
  return (
    <div className="summary-player" role="group" aria-label={title}>
      <h4>{title}{node ? <span className="summary-to-act"> · {t('browser.toAct')}</span> : null}</h4>
      <div className="summary-figure"><span>{t('browser.combos')}</span><FigureBar text={(range.combos ?? 0).toFixed(1)} share={(range.combos ?? 0) / 1326} color="var(--primary-color)" /></div>
      <div className="summary-figure"><span>{t('browser.ev')}</span><FigureBar text={compact(e.ev)} share={evShare(e.ev, maxComboEvOf(range))} color="var(--ev-color)" /></div>
      <div className="summary-figure"><span>{t('browser.eq')}</span><FigureBar text={percent1(e.eq)} share={e.eq} color="var(--eq-color)" /></div>
      <div className="summary-figure"><span>{t('browser.eqr')}</span><FigureBar text={percentCompact(e.eqr)} share={barShare(e.eqr)} color="var(--eqr-color)" /></div>
      {node && (
        <div className="summary-actions">
          {node.actions.map((a, i) => (
            <div key={i} className="summary-action" style={{ borderColor: colors[i] }}>
              <span>{actionText(a, t)}</span>
              <span>{percent1(node.strategies?.[i]?.weight ?? 0)}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

/**
 * Both players' ranges as they stand at the node in focus, side by side (stacked when
 * narrow), with a summary between: the acting player's with its strategy, the other
 * player's as the weights that reached the node.
 */
export function RangeCompare() {
  const { t } = useTranslation();
  const ranges = useAppSelector(selectNodeRanges);
  const mode = useAppSelector((s) => s.browser.gridMode);
  const view = useAppSelector((s) => s.browser.gridView);
  const [box, size] = useElementSize<HTMLDivElement>();
  const stacked = size.width > 0 && size.width < STACK_BELOW_PX;
  const oopTitle = t('browser.outOfPosition');
  const ipTitle = t('browser.inPosition');
  const summary = (
    <div className="range-summary-panel">
      <PlayerSummary range={ranges.oop} title={oopTitle} />
      <PlayerSummary range={ranges.ip} title={ipTitle} />
    </div>
  );
  const grid = (p: 0 | 1) => {
    const range = p === 0 ? ranges.oop : ranges.ip;
    const title = p === 0 ? oopTitle : ipTitle;
    return (
      <div className="compare-grid">
        <h4>{title}</h4>
        <HandGrid range={range?.node ?? range} mode={mode} view={view} interactive={ranges.acting === p} label={title} />
      </div>
    );
  };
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
