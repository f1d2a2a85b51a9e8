import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { NodeKind } from '../../bridge/protocol';
import { cardText, isCardValue } from '../../cards/cards';
import { CompactGameInfo, GameInfoPanel } from '../solve/GameInfoPanel';
import { actionText } from './actions';
import { ActionsPanel } from './ActionsPanel';
import { browserActions, type NarrowTab } from './browserSlice';
import { CombinationPanel } from './CombinationPanel';
import { LockGlyph } from './HandGrid';
import { compact, percent1 } from './format';
import { LineStrip, NodeCards } from './LineStrip';
import { MadeHandsPanel } from './MadeHandsPanel';
import { MainPanel } from './MainPanel';
import { selectActiveIdx, selectHistory, selectNodes } from './selectors';
import './browser.css';

/** Narrow layout: the line as compact pills; tapping opens the full node cards. */
function NodePills() {
  const { t } = useTranslation();
  const nodes = useAppSelector(selectNodes);
  const history = useAppSelector(selectHistory);
  const active = useAppSelector(selectActiveIdx);
  const [open, setOpen] = useState(false);
  if (nodes.length === 0) return null;
  return (
    <div className="node-pills-wrap">
      <button type="button" className="node-pills" aria-expanded={open} aria-label={t('browser.lineOfPlay')} onClick={() => setOpen(!open)}>
        {nodes.map((n, i) => {
          if (n.kind === NodeKind.PLAYER) {
            const chosen = history[i];
            const action = chosen === undefined ? undefined : n.actions?.[chosen];
            return (
              <span key={i} className={`node-pill${i === active ? ' active' : ''}`}>
                <b>
                  {n.playerString}
                  {n.locked && <span className="node-locked" role="img" aria-label={t('locks.lockedNode')}><LockGlyph className="node-lock-glyph" /></span>}
                </b>
                <span>{action ? actionText(action, t) : t('browser.toAct')}</span>
                <span className="node-pill-figure">
                  {action ? percent1(n.strategies?.[chosen!]?.weight ?? 0) : t('browser.stackLabel', { stack: compact(n.stack, 2) })}
                </span>
              </span>
            );
          }
          if (n.kind === NodeKind.CHANCE) {
            const dealt = history[i];
            return (
              <span key={i} className="node-pill">
                <b>{n.round === 'River' ? t('browser.river') : t('browser.turn')}</b>
                {isCardValue(dealt) && <span dir="ltr">{cardText(dealt)}</span>}
                <span className="node-pill-figure">{t('browser.potLabel', { pot: compact(n.pot ?? 0, 2) })}</span>
              </span>
            );
          }
          return <span key={i} className="node-pill"><b>{t('browser.gg')}</b></span>;
        })}
      </button>
      {open && (
        <div className="node-dropdown" role="region" aria-label={t('browser.lineOfPlay')}>
          <NodeCards />
        </div>
      )}
    </div>
  );
}

const NARROW_TABS: readonly { value: NarrowTab; key: 'pocketHands' | 'madeHandsTab' | 'actionsTab' }[] = [
  { value: 'pocket', key: 'pocketHands' },
  { value: 'made', key: 'madeHandsTab' },
  { value: 'actions', key: 'actionsTab' },
];

/** The solution browser in the wide (two columns) or narrow (stacked) layout. */
export function BrowserView({ layout, windowHeight, onNew }: { layout: 'wide' | 'narrow'; windowHeight: number; onNew(): void }) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const tab = useAppSelector((s) => s.browser.narrowTab);
  if (layout === 'wide') {
    return (
      <div className="browser wide">
        <div className="browser-left">
          <div className="strip-row" style={{ height: windowHeight <= 550 ? 150 : 200 }}>
            <LineStrip before={<GameInfoPanel onNew={onNew} windowHeight={windowHeight} />} />
          </div>
          <MainPanel />
        </div>
        <div className="browser-right">
          <div className="actions-slot" style={{ height: `min(22vh, 185px)` }}><ActionsPanel /></div>
          <CombinationPanel />
          <MadeHandsPanel />
        </div>
      </div>
    );
  }
  return (
    <div className="browser narrow">
      <CompactGameInfo onNew={onNew} />
      <NodePills />
      <MainPanel lockBelow />
      <div className="tabs narrow-tabs" role="tablist">
        {NARROW_TABS.map((x) => (
          <button key={x.value} type="button" role="tab" aria-selected={tab === x.value} onClick={() => dispatch(browserActions.setNarrowTab(x.value))}>
            {t(`browser.${x.key}`)}
          </button>
        ))}
      </div>
      <div className="narrow-tab-body" role="tabpanel">
        {tab === 'pocket' ? <CombinationPanel /> : tab === 'made' ? <MadeHandsPanel /> : <ActionsPanel />}
      </div>
    </div>
  );
}
