import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { useService } from '../../app/serviceContext';
import { solverActions } from '../../app/solverSlice';
import { ExportButton } from '../export/ExportButton';
import { actionText } from './actions';
import { browserActions } from './browserSlice';
import { EquityChart } from './EquityChart';
import { HandGrid, LockGlyph } from './HandGrid';
import { HeatLegend } from './HeatLegend';
import { LockPanel, useLockGridSelection } from './LockPanel';
import { ChartMode, DisplayOption, GRID_MODES, GridMode, GridView, heatScale, isEvMode, isHeatMode } from './modes';
import { RangeCompare } from './RangeCompare';
import { evRangeOf, latestDecisionIdx, selectActiveIdx, selectFocusNode, selectHistory, selectLockedHand, selectNodes } from './selectors';

const DISPLAYS: readonly { value: DisplayOption; key: 'hands' | 'equities' | 'ranges' }[] = [
  { value: DisplayOption.HAND_MATRIX, key: 'hands' },
  { value: DisplayOption.EQUITY_CHART, key: 'equities' },
  { value: DisplayOption.RANGE_COMPARE, key: 'ranges' },
];

const VIEWS: readonly { value: GridView; key: 'full' | 'weighted' | 'canonical' }[] = [
  { value: GridView.FULL, key: 'full' },
  { value: GridView.WEIGHTED, key: 'weighted' },
  { value: GridView.CANONICAL, key: 'canonical' },
];

function ViewIcon({ view }: { view: GridView }) {
  if (view === GridView.FULL) return <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true"><rect x="1" y="1" width="6" height="14" fill="currentColor" /><rect x="9" y="1" width="6" height="14" fill="currentColor" opacity="0.6" /></svg>;
  if (view === GridView.WEIGHTED) return <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true"><rect x="1" y="7" width="6" height="8" fill="currentColor" /><rect x="9" y="7" width="6" height="8" fill="currentColor" opacity="0.6" /></svg>;
  return <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">{[1, 5, 9, 13].map((x) => <rect key={x} x={x} y="1" width="2" height="14" fill="currentColor" />)}</svg>;
}

/** The line of play leading to the node in focus, as the key of choices that belong to that node. */
function useFocusLine(): string {
  const nodes = useAppSelector(selectNodes);
  const active = useAppSelector(selectActiveIdx);
  const history = useAppSelector(selectHistory);
  return history.slice(0, latestDecisionIdx(nodes, active)).join(',');
}

/**
 * The EV shown in the EV modes: the hand's (null), or the EV of taking one of the node's
 * actions when the user chose one at this very node (an index means another action elsewhere).
 */
export function useEvAction(): number | null {
  const node = useAppSelector(selectFocusNode);
  const line = useFocusLine();
  const stored = useAppSelector((s) => s.browser.evAction);
  return stored !== null && node && stored.line === line && stored.action < (node.actions?.length ?? 0) ? stored.action : null;
}

/** Says that the line shown is not yet (or could not be) the one asked for. */
function QueryState() {
  const { t } = useTranslation();
  const service = useService();
  const { loading, problem } = useAppSelector((s) => s.solver.nodeQuery);
  if (loading) {
    return (
      <div className="query-state loading" role="status" aria-label={t('browser.loadingNode')}>
        <span className="small-spinner" aria-hidden="true" />
        {t('browser.loadingNode')}
      </div>
    );
  }
  if (!problem) return null;
  return (
    <div className="query-state problem" role="alert">
      {problem === 'timeout' ? t('browser.nodeQueryTimeout') : t('browser.nodeQueryFailed')}
      <button type="button" className="link-button" onClick={() => void service.updateLatestNodes()}>{t('browser.retry')}</button>
    </div>
  );
}

/**
 * The large panel: the hand grid, the equity chart or the range comparison, with their controls.
 * The lock editor stands beside the grid, or under the panel's view when `lockBelow` (narrow
 * windows, where the grid needs the whole width).
 */
export function MainPanel({ lockBelow = false }: { lockBelow?: boolean }) {
  const { t, i18n } = useTranslation();
  // The panes stand in reading order: the track moves the other way right to left.
  const sign = i18n.dir() === 'rtl' ? 1 : -1;
  const dispatch = useAppDispatch();
  const node = useAppSelector(selectFocusNode);
  const locked = useAppSelector(selectLockedHand);
  const loading = useAppSelector((s) => s.solver.nodeQuery.loading);
  const { display, gridMode, gridView, chartMode, lockMode } = useAppSelector((s) => s.browser);
  const hasTree = useAppSelector((s) => s.solver.solvingMetadata.firstRunComplete && s.solver.gameNodes.length > 0);
  const evAction = useEvAction();
  const lockSelection = useLockGridSelection();
  const locking = lockMode && !!node && display === DisplayOption.HAND_MATRIX;
  const line = useFocusLine();
  const unlock = () => {
    if (locked !== null) dispatch(solverActions.isomorphicHandClicked(locked));
  };
  const shown = DISPLAYS.findIndex((d) => d.value === display);
  const scale = useMemo(() => (node && isHeatMode(gridMode) ? heatScale(gridMode, evRangeOf(node, evAction)) : null), [node, gridMode, evAction]);

  return (
    <section className={`panel main-panel${locking && lockBelow ? ' with-lock' : ''}`} aria-label={t('browser.mainPanel')} aria-busy={loading}>
      <div className="main-panel-head">
        <div className="main-panel-left">
          {display === DisplayOption.EQUITY_CHART ? (
            <select aria-label={t('browser.chartMode')} value={chartMode} onChange={(e) => dispatch(browserActions.setChartMode(e.target.value as ChartMode))}>
              <option value={ChartMode.EV}>{t('browser.ev')}</option>
              <option value={ChartMode.EQ}>{t('browser.eq')}</option>
              <option value={ChartMode.EQR}>{t('browser.eqr')}</option>
            </select>
          ) : (
            <>
              <select aria-label={t('browser.gridMode')} value={gridMode} onChange={(e) => dispatch(browserActions.setGridMode(Number(e.target.value) as GridMode))}>
                {GRID_MODES.map((m) => <option key={m.mode} value={m.mode}>{t(`browser.modes.${m.key}` as 'browser.modes.strategy')}</option>)}
              </select>
              {isEvMode(gridMode) && display === DisplayOption.HAND_MATRIX && node && (
                <select
                  aria-label={t('browser.evOf')}
                  value={evAction === null ? '' : String(evAction)}
                  onChange={(e) => dispatch(browserActions.setEvAction(e.target.value === '' ? null : { line, action: Number(e.target.value) }))}
                >
                  <option value="">{t('browser.evOfHand')}</option>
                  {node.actions.map((a, i) => <option key={i} value={String(i)}>{t('browser.evOfAction', { action: actionText(a, t) })}</option>)}
                </select>
              )}
              <div className="view-buttons" role="group" aria-label={t('browser.gridView')}>
                {VIEWS.map((v) => (
                  <button key={v.value} type="button" className="view-button" aria-pressed={gridView === v.value} aria-label={t(`browser.views.${v.key}`)} title={t(`browser.views.${v.key}`)} onClick={() => dispatch(browserActions.setGridView(v.value))}>
                    <ViewIcon view={v.value} />
                  </button>
                ))}
              </div>
            </>
          )}
        </div>
        <div className="main-panel-right">
          <button
            type="button"
            className="lock-toggle"
            aria-pressed={locking}
            disabled={!node || !hasTree}
            title={t('locks.lockHelp')}
            onClick={() => {
              if (!locking) {
                dispatch(browserActions.setDisplay(DisplayOption.HAND_MATRIX));
                unlock();
              }
              dispatch(browserActions.setLockMode(!locking));
            }}
          >
            <LockGlyph className="lock-toggle-glyph" />
            {t('locks.lock')}
          </button>
          <ExportButton />
          <button type="button" className="link-button" disabled={locked === null} onClick={unlock}>{t('browser.reset')}</button>
          <div className="display-switch" role="tablist" aria-label={t('browser.display')}>
            {DISPLAYS.map((d) => (
              <button
                key={d.value}
                type="button"
                role="tab"
                aria-selected={display === d.value}
                onClick={() => {
                  dispatch(browserActions.setDisplay(d.value));
                  unlock();
                }}
              >
                {t(`browser.displays.${d.key}`)}
              </button>
            ))}
          </div>
        </div>
      </div>
      <QueryState />
      {node ? (
        <div className={`main-panel-viewport${loading ? ' stale' : ''}`}>
          <div className="main-panel-track" style={{ transform: `translateX(${sign * shown * 100}%)` }}>
            <div className={`main-panel-pane hand-pane${locking && !lockBelow ? ' locking' : ''}`} aria-hidden={shown !== 0} inert={shown !== 0}>
              <div className="hand-pane-grid">
                <HandGrid
                  range={node}
                  mode={gridMode}
                  view={gridView}
                  evAction={evAction}
                  interactive
                  label={t('browser.handGrid')}
                  selection={locking ? lockSelection : undefined}
                />
                {scale && <HeatLegend mode={gridMode} scale={scale} />}
              </div>
              {locking && !lockBelow && <LockPanel />}
            </div>
            <div className="main-panel-pane" aria-hidden={shown !== 1} inert={shown !== 1}>
              {shown === 1 && <EquityChart />}
            </div>
            <div className="main-panel-pane" aria-hidden={shown !== 2} inert={shown !== 2}>
              {shown === 2 && <RangeCompare />}
            </div>
          </div>
        </div>
      ) : null}
      {node && locking && lockBelow && <LockPanel />}
      {!node && (
        <div className="empty-state" role="note">
          <p>{t('browser.emptyTitle')}</p>
          <p className="empty-state-hint">{t('browser.emptyHint')}</p>
        </div>
      )}
    </section>
  );
}
