import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import type { JsHand, PlayerActionNode } from '../../bridge/protocol';
import { cardText } from '../../cards/cards';
import { CANONICAL_LIST, combosOfIsoHand, ISO_HANDS } from '../../cards/hands';
import { PlayingCard } from '../../components/PlayingCard';
import { actionColors, actionText } from './actions';
import { browserActions } from './browserSlice';
import { barShare, compact, percentCompact } from './format';
import { GridMode } from './modes';
import { useEvAction } from './MainPanel';
import { evOf, evShare, maxComboEvOf, selectFocusNode, selectShownHand } from './selectors';
import { FigureBar, StrategyBar } from './StrategyBar';
import { useElementSize } from './useElementSize';

const SQUARE_PX = 165;

/**
 * Columns of the Squares grid: the largest divisor of `n` that is at most both
 * ⌊width ÷ 165⌋ and ⌊n ÷ 2⌋, and at least 1.
 */
export function squareColumns(n: number, width: number): number {
  const cap = Math.min(Math.floor(width / SQUARE_PX), Math.floor(n / 2));
  for (let c = cap; c >= 1; c--) if (n % c === 0) return c;
  return 1;
}

/** The figure a square shows in the grid mode: label, text and bar share (the EV of `evAction` when given). */
function squareFigure(c: JsHand, mode: GridMode, maxEv: number, evAction: number | null, t: (k: 'browser.ev' | 'browser.eq' | 'browser.eqr') => string) {
  const e = c.equities ?? { ev: 0, eq: 0, eqr: 0 };
  switch (mode) {
    case GridMode.STRATEGY_EV:
    case GridMode.EV: {
      const ev = evOf(c, evAction);
      return { label: t('browser.ev'), text: compact(ev), share: evShare(ev, maxEv), color: 'var(--ev-color)' };
    }
    case GridMode.STRATEGY_EQ:
    case GridMode.EQ:
      return { label: t('browser.eq'), text: percentCompact(e.eq), share: e.eq, color: 'var(--eq-color)' };
    case GridMode.STRATEGY_EQR:
    case GridMode.EQR:
      return { label: t('browser.eqr'), text: percentCompact(e.eqr), share: e.eqr, color: 'var(--eqr-color)' };
    default:
      return { label: '%', text: percentCompact(c.weight), share: c.weight, color: 'var(--primary-color)' };
  }
}

/** "AhKd" for a canonical index. */
export function comboName(index: number): string {
  const [a, b] = CANONICAL_LIST[index];
  return cardText(a) + cardText(b);
}

/** An action's EV for a hand, as the panels write it beside the action's frequency. */
const actionEvText = (hand: JsHand, action: number) => compact(evOf(hand, action));

function Squares({ node, combos, width }: { node: PlayerActionNode; combos: { index: number; hand: JsHand | undefined }[]; width: number }) {
  const { t } = useTranslation();
  const mode = useAppSelector((s) => s.browser.gridMode);
  const evAction = useEvAction();
  const colors = useMemo(() => actionColors(node.actions ?? []), [node]);
  const maxEv = maxComboEvOf(node, evAction);
  const cols = squareColumns(combos.length, width);
  return (
    <div className="squares" style={{ gridTemplateColumns: `repeat(${cols}, minmax(0, 1fr))` }}>
      {combos.map(({ index, hand }) => {
        const [a, b] = CANONICAL_LIST[index];
        const active = !!hand?.active;
        const fig = hand ? squareFigure(hand, mode, maxEv, evAction, t) : null;
        return (
          <div key={index} className={`square${active ? '' : ' inactive'}`} role="group" aria-label={comboName(index)}>
            {active && <StrategyBar strategies={hand!.strategies} colors={colors} className="square-bg" />}
            <div className="square-content">
              <div className="square-cards" dir="ltr">
                <PlayingCard card={a} size="small" />
                <PlayingCard card={b} size="small" />
              </div>
              {active && fig && (
                <div className="square-figure">
                  <span className="square-figure-label">{fig.label}</span>
                  <FigureBar text={fig.text} share={fig.share} color={fig.color} />
                </div>
              )}
              {active && node.actions.map((act, i) => (
                <div key={i} className="square-action">
                  <span className="square-action-label"><span className="color-chip" style={{ background: colors[i] }} />{actionText(act, t)}</span>
                  <span className="square-action-ev" title={t('browser.actionEv')}>{t('browser.evShort', { ev: actionEvText(hand!, i) })}</span>
                  <FigureBar text={percentCompact(hand!.strategies?.[i]?.weight ?? 0)} share={hand!.strategies?.[i]?.weight ?? 0} color={colors[i]} />
                </div>
              ))}
            </div>
          </div>
        );
      })}
    </div>
  );
}

function HandsTable({ node, combos }: { node: PlayerActionNode; combos: { index: number; hand: JsHand | undefined }[] }) {
  const { t } = useTranslation();
  const colors = useMemo(() => actionColors(node.actions ?? []), [node]);
  const maxEv = maxComboEvOf(node);
  const rows = combos.filter((c) => c.hand?.active);
  const actionCount = rows[0]?.hand?.strategies?.length ?? 0;
  return (
    <table className="data-table" aria-label={t('browser.handsTable')}>
      <thead>
        <tr>
          <th>{t('browser.hand')}</th>
          <th>{t('browser.freq')}</th>
          <th>{t('browser.strategy')}</th>
          {node.actions.slice(0, actionCount).map((a, i) => (
            <th key={i} className="action-head" style={{ borderBottomColor: colors[i] }}>
              <span className="color-chip" style={{ background: colors[i] }} />{actionText(a, t)}
            </th>
          ))}
          <th>{t('browser.ev')}</th>
          <th>{t('browser.eq')}</th>
          <th>{t('browser.eqr')}</th>
        </tr>
      </thead>
      <tbody>
        {rows.map(({ index, hand }) => {
          const h = hand!;
          const e = h.equities ?? { ev: 0, eq: 0, eqr: 0 };
          const [a, b] = CANONICAL_LIST[index];
          return (
            <tr key={index}>
              <td className="cards-cell" aria-label={comboName(index)} dir="ltr">
                <PlayingCard card={a} size="small" />
                <PlayingCard card={b} size="small" />
              </td>
              <td>{percentCompact(h.weight)}</td>
              <td><StrategyBar strategies={h.strategies} colors={colors} /></td>
              {Array.from({ length: actionCount }, (_, i) => (
                <td key={i} className="action-cell">
                  <span>{percentCompact(h.strategies?.[i]?.weight ?? 0)}</span>
                  <span className="action-cell-ev" title={t('browser.actionEv')}>{t('browser.evShort', { ev: actionEvText(h, i) })}</span>
                </td>
              ))}
              <td><FigureBar text={compact(e.ev)} share={evShare(e.ev, maxEv)} color="var(--ev-color)" /></td>
              <td><FigureBar text={percentCompact(e.eq)} share={e.eq} color="var(--eq-color)" /></td>
              <td><FigureBar text={percentCompact(e.eqr)} share={barShare(e.eqr)} color="var(--eqr-color)" /></td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

/** The combinations of the locked (else hovered) starting hand at the decision node in focus. */
export function CombinationPanel() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const node = useAppSelector(selectFocusNode);
  const hand = useAppSelector(selectShownHand);
  const tab = useAppSelector((s) => s.browser.comboTab);
  const [box, size] = useElementSize<HTMLDivElement>();
  const combos = useMemo(
    () => (node && hand !== null ? combosOfIsoHand(hand).map((index) => ({ index, hand: node.canonicalRange?.[index] })) : []),
    [node, hand],
  );
  return (
    <section className="panel combination-panel" aria-label={t('browser.pocketHands')}>
      <div className="panel-head">
        <span className="panel-title" dir="ltr">{hand === null ? '' : ISO_HANDS[hand]?.name}</span>
        <div className="tabs" role="tablist">
          <button type="button" role="tab" aria-selected={tab === 'squares'} onClick={() => dispatch(browserActions.setComboTab('squares'))}>{t('browser.squares')}</button>
          <button type="button" role="tab" aria-selected={tab === 'table'} onClick={() => dispatch(browserActions.setComboTab('table'))}>{t('browser.handsTable')}</button>
        </div>
      </div>
      <div className="panel-body" ref={box} role="tabpanel">
        {node && hand === null && <p className="panel-hint">{t('browser.pickHand')}</p>}
        {node && hand !== null && (tab === 'squares' ? <Squares node={node} combos={combos} width={size.width} /> : <HandsTable node={node} combos={combos} />)}
      </div>
    </section>
  );
}
