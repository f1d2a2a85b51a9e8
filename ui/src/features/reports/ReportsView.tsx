import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { useService, useSetupMenu } from '../../app/serviceContext';
import type { ReportFlop, ReportNode } from '../../bridge/protocol';
import { SOLUTION_EXTENSION } from '../solution/solutionFile';
import { flopSpot } from './reportFile';
import { REPORT_NODES, reportCsv, reportCsvName } from './reportModel';
import { reportsActions, selectAllRows, selectShownRows } from './reportsSlice';
import { ReportCharts } from './ReportCharts';
import { ReportFilters } from './ReportFilters';
import { ReportTable } from './ReportTable';
import { OpenReportButton } from './ReportButton';
import './reports.css';

/** Browser mode: the page cannot reach the server's disk, so the user picks the flop's saved file. */
function ChooseSolutionDialog({ flop, onChoose, onLoadSpot, onCancel }: {
  flop: ReportFlop; onChoose(): void; onLoadSpot(): void; onCancel(): void;
}) {
  const { t } = useTranslation();
  const first = useRef<HTMLButtonElement>(null);
  useEffect(() => first.current?.focus(), []);
  return (
    <div className="modal-backdrop dialog-backdrop" onKeyDown={(e) => e.key === 'Escape' && onCancel()}>
      <div className="dialog" role="dialog" aria-modal="true" aria-labelledby="choose-solution-title">
        <h2 id="choose-solution-title">{t('solution.openTitle')}</h2>
        <p className="dialog-message">
          {t('reports.chooseSolution', { flop: flop.flop, file: flop.solution?.fileName ?? '' })}
        </p>
        <div className="dialog-buttons">
          <button ref={first} type="button" className="button-primary" onClick={onChoose}>{t('reports.chooseFile')}</button>
          <button type="button" className="button-secondary" onClick={onLoadSpot}>{t('reports.loadSpotInstead')}</button>
          <button type="button" className="button-secondary" onClick={onCancel}>{t('app.cancel')}</button>
        </div>
      </div>
    </div>
  );
}

/**
 * The Reports view over the solution browser: a batch's flops as a table and charts, filtered
 * by texture, at OOP's first decision or IP's after a check. A flop opens its saved solution in
 * the solution browser, or its spot in the set-up menu; "Back" returns to the browser, and the
 * main screen's "Back to Report" comes here again.
 */
export function ReportsView({ layout }: { layout: 'wide' | 'narrow' }) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const service = useService();
  const setupMenu = useSetupMenu();
  const reports = useAppSelector((s) => s.reports);
  const all = useAppSelector(selectAllRows);
  const shown = useAppSelector(selectShownRows);
  const heading = useRef<HTMLHeadingElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  const [asking, setAsking] = useState<ReportFlop | null>(null);
  const report = reports.report;

  // The view takes the keyboard at its title; closed, it gives it to the title bar's way back
  // (an open set-up menu then takes it for itself).
  useEffect(() => {
    heading.current?.focus();
    return () => document.querySelector<HTMLElement>('.title-bar .report-entry')?.focus();
  }, []);

  const close = () => dispatch(reportsActions.show(false));
  /** A saved solution is open: the browser shows it, with nothing over it. */
  const showSolution = () => {
    close();
    setupMenu.closeSetupMenu();
  };
  const loadSpot = (flop: ReportFlop) => {
    if (!report) return;
    close();
    setupMenu.openSetupMenu(flopSpot(report, flop));
  };
  const openFlop = async (flop: ReportFlop) => {
    const solution = flop.solution;
    if (solution && service.solutionFiles === 'transfer') {
      setAsking(flop);
    } else if (solution?.path && solution.found && service.solutionFiles === 'paths') {
      if (await service.openSolutionAt(solution.path)) showSolution();
    } else {
      if (solution) await service.alert(t('reports.solutionMissing', { flop: flop.flop, path: solution.path ?? solution.fileName }));
      loadSpot(flop);
    }
  };
  const choose = async () => {
    setAsking(null);
    if (await service.mayDiscardSolve()) picker.current?.click();
  };
  const picked = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (file) void service.openSolutionUpload(file).then((opened) => opened && showSolution());
  };
  const exportCsv = async () => {
    try {
      await service.saveFile(reportCsvName(reports.fileName), reportCsv(shown, all), 'text/csv');
    } catch (e) {
      await service.alert(t('reports.exportFailed', { reason: e instanceof Error ? e.message : String(e) }));
    }
  };
  const nodeName = (n: ReportNode) => (n === 'oopRoot' ? t('reports.oopRoot') : t('reports.ipAfterCheck'));
  const done = all.filter((r) => r.done).length;

  return (
    <section
      className={`reports-view ${layout}`}
      aria-labelledby="reports-title"
      onKeyDown={(e) => {
        if (e.key === 'Escape' && !asking && !e.defaultPrevented) close();
      }}
    >
      <header className="reports-head">
        <button type="button" className="button-secondary" onClick={close}>{t('reports.back')}</button>
        <div className="reports-title">
          <h2 id="reports-title" ref={heading} tabIndex={-1}>{t('reports.title')}</h2>
          {report && (
            <span className="reports-file" title={reports.fileName ?? undefined}>
              {reports.fileName} · {t('reports.summary', { done, total: report.flopSet.flops, failed: all.length - done })}
            </span>
          )}
        </div>
        {report && (
          <div className="tabs report-nodes" role="tablist" aria-label={t('reports.node')}>
            {REPORT_NODES.map((n) => (
              <button key={n} type="button" role="tab" aria-selected={reports.node === n} onClick={() => dispatch(reportsActions.setNode(n))}>
                {nodeName(n)}
              </button>
            ))}
          </div>
        )}
        <div className="reports-actions">
          {report && <button type="button" className="button-secondary" disabled={shown.length === 0} onClick={() => void exportCsv()}>{t('reports.exportCsv')}</button>}
          <OpenReportButton />
        </div>
      </header>
      {!report ? (
        <div className="reports-empty">
          <p className="reports-empty-title">{t('reports.emptyTitle')}</p>
          <p>{t('reports.emptyHint')}</p>
        </div>
      ) : (
        <>
          <ReportFilters />
          {layout === 'narrow' && (
            <div className="tabs narrow-tabs" role="tablist" aria-label={t('reports.title')}>
              {(['table', 'charts'] as const).map((p) => (
                <button key={p} type="button" role="tab" aria-selected={reports.panel === p} onClick={() => dispatch(reportsActions.setPanel(p))}>
                  {p === 'table' ? t('reports.table') : t('reports.charts')}
                </button>
              ))}
            </div>
          )}
          <div className="reports-body">
            {(layout === 'wide' || reports.panel === 'table') && <ReportTable onOpen={(f) => void openFlop(f)} />}
            {(layout === 'wide' || reports.panel === 'charts') && <ReportCharts />}
          </div>
        </>
      )}
      {service.solutionFiles === 'transfer' && (
        <input ref={picker} type="file" accept={SOLUTION_EXTENSION} hidden aria-label={t('solution.openTitle')} onChange={picked} />
      )}
      {asking && (
        <ChooseSolutionDialog
          flop={asking}
          onChoose={() => void choose()}
          onLoadSpot={() => {
            setAsking(null);
            loadSpot(asking);
          }}
          onCancel={() => setAsking(null)}
        />
      )}
    </section>
  );
}
