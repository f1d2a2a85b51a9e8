import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { solverActions } from '../../app/solverSlice';
import { ExportButton } from '../export/ExportButton';
import { browserActions } from './browserSlice';
import { EquityChart } from './EquityChart';
import { HandGrid } from './HandGrid';
import { ChartMode, DisplayOption, GRID_MODES, GridMode, GridView } from './modes';
import { RangeCompare } from './RangeCompare';
import { selectFocusNode, selectLockedHand } from './selectors';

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

/** The large panel: the hand grid, the equity chart or the range comparison, with their controls. */
export function MainPanel() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const node = useAppSelector(selectFocusNode);
  const locked = useAppSelector(selectLockedHand);
  const { display, gridMode, gridView, chartMode } = useAppSelector((s) => s.browser);
  const unlock = () => {
    if (locked !== null) dispatch(solverActions.isomorphicHandClicked(locked));
  };
  const shown = DISPLAYS.findIndex((d) => d.value === display);

  return (
    <section className="panel main-panel" aria-label={t('browser.mainPanel')}>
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
      <div className="main-panel-viewport">
        <div className="main-panel-track" style={{ transform: `translateX(${-shown * 100}%)` }}>
          <div className="main-panel-pane" aria-hidden={shown !== 0} inert={shown !== 0}>
            <HandGrid node={node} mode={gridMode} view={gridView} interactive label={t('browser.handGrid')} />
          </div>
          <div className="main-panel-pane" aria-hidden={shown !== 1} inert={shown !== 1}>
            {shown === 1 && <EquityChart />}
          </div>
          <div className="main-panel-pane" aria-hidden={shown !== 2} inert={shown !== 2}>
            {shown === 2 && <RangeCompare />}
          </div>
        </div>
      </div>
    </section>
  );
}
