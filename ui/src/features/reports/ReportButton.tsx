import { useRef, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { useService } from '../../app/serviceContext';
import { REPORT_EXTENSION } from './reportFile';
import { reportsActions } from './reportsSlice';
import './reports.css';

/**
 * "Open Report": a batch's results file from the desktop's chooser, or from the browser's file
 * picker (sent to the host); the Reports view then shows it. Off without a host and while a
 * file is being read.
 */
export function OpenReportButton({ className = 'button-secondary' }: { className?: string }) {
  const { t } = useTranslation();
  const service = useService();
  const opening = useAppSelector((s) => s.reports.opening);
  const picker = useRef<HTMLInputElement>(null);
  const mode = service.solutionFiles;
  const open = () => {
    if (mode === 'paths') void service.openReportFromChooser();
    else if (mode === 'transfer') picker.current?.click();
  };
  const picked = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Cleared so that picking the same file again still reports a change.
    e.target.value = '';
    if (file) void service.openReportUpload(file);
  };
  return (
    <>
      <button type="button" className={className} disabled={!mode || opening} aria-busy={opening} onClick={open}>
        {t('reports.openReport')}
      </button>
      {mode === 'transfer' && (
        <input ref={picker} type="file" accept={`${REPORT_EXTENSION},.db`} hidden aria-label={t('reports.openTitle')} onChange={picked} />
      )}
    </>
  );
}

/**
 * The way to the Reports view from every screen (the title bar): "Open Report", or "Back to
 * Report" once one is open; nothing while the view is shown, which has its own.
 */
export function ReportEntryButton({ className = 'button-secondary' }: { className?: string }) {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const open = useAppSelector((s) => s.reports.report !== null);
  const shown = useAppSelector((s) => s.reports.visible);
  if (shown) return null;
  if (!open) return <OpenReportButton className={className} />;
  return (
    <button type="button" className={className} onClick={() => dispatch(reportsActions.show(true))}>
      {t('reports.backToReport')}
    </button>
  );
}
