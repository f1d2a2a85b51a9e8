import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../app/hooks';
import { actionColors, actionText } from './actions';
import { barShare, percent1 } from './format';
import { selectFocusNode } from './selectors';
import { StrategyBar } from './StrategyBar';

/** One card per action of the decision node in focus, and the split of the whole range. */
export function ActionsPanel() {
  const { t } = useTranslation();
  const node = useAppSelector(selectFocusNode);
  const colors = useMemo(() => actionColors(node?.actions ?? []), [node]);
  if (!node) return <section className="panel actions-panel" aria-label={t('browser.actionsTab')} />;
  return (
    <section className="panel actions-panel" aria-label={t('browser.actionsTab')}>
      <div className="action-cards">
        {node.actions.map((a, i) => {
          const freq = node.strategies?.[i]?.weight ?? 0;
          const label = actionText(a, t, node.sizes?.[i]);
          return (
            <div key={i} className="action-card" role="group" aria-label={label} style={{ borderColor: colors[i] }}>
              <div className="action-card-label"><span className="color-chip" style={{ background: colors[i] }} />{label}</div>
              <div className="action-card-bar"><div style={{ width: `${barShare(freq) * 100}%`, background: colors[i] }} /></div>
              <div className="action-card-freq">{percent1(freq)}</div>
              <div className="action-card-combos">{t('browser.combosCount', { combos: (a.combos ?? 0).toFixed(2) })}</div>
            </div>
          );
        })}
      </div>
      <StrategyBar strategies={node.strategies} colors={colors} className="range-split" />
    </section>
  );
}
