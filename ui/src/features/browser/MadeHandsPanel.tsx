import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import type { MadeHandKey } from '../../bridge/protocol';
import { actionColors } from './actions';
import { browserActions } from './browserSlice';
import { barShare, compact, percentCompact } from './format';
import { evShare, maxComboEvOf, selectFocusNode } from './selectors';
import { FigureBar, StrategyBar } from './StrategyBar';

/** Made-hand rows in display order; `sub` rows refine the row above. */
export const MADE_HAND_ROWS: readonly { key: MadeHandKey; sub: boolean }[] = [
  { key: 'highCard', sub: false }, { key: 'aceHigh', sub: true },
  { key: 'pair', sub: false }, { key: 'underPair', sub: true }, { key: 'bottomPair', sub: true },
  { key: 'middlePair', sub: true }, { key: 'topPair', sub: true }, { key: 'overPair', sub: true },
  { key: 'twoPair', sub: false }, { key: 'topTwoPair', sub: true },
  { key: 'threeOfAKind', sub: false }, { key: 'set', sub: true },
  { key: 'straight', sub: false }, { key: 'bottomStraight', sub: true }, { key: 'middleStraight', sub: true },
  { key: 'nutStraight', sub: true },
  { key: 'flush', sub: false }, { key: 'nutFlush', sub: true },
  { key: 'fullHouse', sub: false }, { key: 'fourOfAKind', sub: false }, { key: 'straightFlush', sub: false },
  { key: 'royalFlush', sub: false },
];

/** Draw rows, all shown as refinements. */
export const DRAW_ROWS: readonly { key: MadeHandKey; sub: boolean }[] = (
  [
    'flopOesd', 'turnOesd', 'flopGutShot', 'turnGutShot', 'flopDoubleGutShot', 'turnDoubleGutShot', 'flopFlushDraw',
    'turnFlushDraw', 'ppFlopStraightDraw', 'ppTurnStraightDraw', 'ppFlopFlushDraw', 'ppTurnFlushDraw',
  ] as const
).map((key) => ({ key, sub: true }));

/** The strategy of the decision node in focus by made-hand and by draw category. */
export function MadeHandsPanel() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const node = useAppSelector(selectFocusNode);
  const tab = useAppSelector((s) => s.browser.madeTab);
  const colors = useMemo(() => actionColors(node?.actions ?? []), [node]);
  const rows = tab === 'made' ? MADE_HAND_ROWS : DRAW_ROWS;
  const maxEv = node ? maxComboEvOf(node) : 0;
  return (
    <section className="panel made-hands-panel" aria-label={t('browser.madeHandsTab')}>
      <div className="panel-head">
        <div className="tabs" role="tablist">
          <button type="button" role="tab" aria-selected={tab === 'made'} onClick={() => dispatch(browserActions.setMadeTab('made'))}>{t('browser.madeHandsTab')}</button>
          <button type="button" role="tab" aria-selected={tab === 'draws'} onClick={() => dispatch(browserActions.setMadeTab('draws'))}>{t('browser.drawsTab')}</button>
        </div>
      </div>
      <div className="panel-body" role="tabpanel">
        {node && <table className="data-table made-table" aria-label={tab === 'made' ? t('browser.madeHandsTab') : t('browser.drawsTab')}>
          <thead>
            <tr>
              <th>{t('browser.hand')}</th>
              <th>{t('browser.strategy')}</th>
              <th>{t('browser.freq')}</th>
              <th>{t('browser.combos')}</th>
              <th>{t('browser.ev')}</th>
              <th>{t('browser.eq')}</th>
              <th>{t('browser.eqr')}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map(({ key, sub }) => {
              const m = node?.madeHands?.[key];
              const e = m?.equities ?? { ev: 0, eq: 0, eqr: 0 };
              const empty = !m || !(m.combos > 0);
              return (
                <tr key={key} className={`${sub ? 'sub-row' : 'main-row'}${empty ? ' empty-row' : ''}`}>
                  <th scope="row">{t(`browser.madeHands.${key}`)}</th>
                  <td><StrategyBar strategies={m?.strategies} colors={colors} /></td>
                  <td>{percentCompact(m?.weight ?? 0)}</td>
                  <td>{(m?.combos ?? 0).toFixed(2)}</td>
                  <td><FigureBar text={compact(e.ev)} share={evShare(e.ev, maxEv)} color="var(--ev-color)" /></td>
                  <td><FigureBar text={percentCompact(e.eq)} share={barShare(e.eq)} color="var(--eq-color)" /></td>
                  <td><FigureBar text={percentCompact(e.eqr)} share={barShare(e.eqr)} color="var(--eqr-color)" /></td>
                </tr>
              );
            })}
          </tbody>
        </table>}
      </div>
    </section>
  );
}
