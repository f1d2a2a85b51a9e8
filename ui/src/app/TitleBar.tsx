import { forwardRef, useEffect, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { OsName } from '../bridge/protocol';
import { APP_NAME, DOCUMENTATION_URL } from './config';
import { useAppSelector } from './hooks';
import { LanguageSelector } from './LanguageSelector';
import { useService } from './serviceContext';
import { ReportEntryButton } from '../features/reports/ReportButton';
import { windowTitle } from '../features/solution/solutionFile';

function Logo() {
  return (
    <svg className="title-bar-logo" viewBox="0 0 512 512" width="16" height="16" aria-hidden="true">
      <rect width="512" height="512" rx="64" fill="var(--active-color)" />
      <path
        d="M256 52 C214 118 76 196 80 300 C84 380 186 408 236 346 C228 402 212 438 182 466 L330 466 C300 438 284 402 276 346 C326 408 428 380 432 300 C436 196 298 118 256 52 Z"
        fill="#fff"
      />
    </svg>
  );
}

/**
 * The window's own title bar: the drag region, logo and name, a spinner while a
 * solve runs, the language selector, Help, and the window buttons in the style of
 * the operating system.
 */
export const TitleBar = forwardRef<HTMLElement>(function TitleBar(_props, ref) {
  const { t } = useTranslation();
  const service = useService();
  const solving = useAppSelector((s) => !s.solver.solvingMetadata.exitFlag);
  const file = useAppSelector((s) => s.solver.solutionFile);
  const [os, setOs] = useState<OsName>('web');

  useEffect(() => {
    void service.os().then(setOs);
  }, [service]);

  // In a browser the tab shows the file too; the desktop window keeps its fixed title.
  const title = windowTitle(APP_NAME, file);
  useEffect(() => {
    if (service.transportKind === 'browser') document.title = title;
  }, [service, title]);

  const onMouseDown = (e: MouseEvent<HTMLElement>) => {
    if (e.button !== 0 || (e.target as HTMLElement).closest('button, [role="listbox"]')) return;
    void service.startDragging();
  };

  const mac = os === 'macos';
  const squareButtons = os === 'windows' || os === 'linux';

  return (
    <header ref={ref} className={`title-bar${solving ? ' title-bar-solving' : ''}`} onMouseDown={onMouseDown} data-os={os}>
      {mac && (
        <div className="mac-buttons">
          <button type="button" className="mac-button mac-close" aria-label={t('app.close')} title={t('app.close')} onClick={() => void service.closeWindow()}>×</button>
          <button type="button" className="mac-button mac-minimize" aria-label={t('app.minimize')} title={t('app.minimize')} onClick={() => void service.minimizeWindow()}>−</button>
          <button type="button" className="mac-button mac-maximize" aria-label={t('app.maximize')} title={t('app.maximize')} onClick={() => void service.maximizeWindow()}>+</button>
        </div>
      )}
      <div className="title-bar-brand" style={mac ? { marginInlineStart: 15 } : undefined}>
        <Logo />
        <span className="title-bar-name">{APP_NAME}</span>
        {file.name && <span className="title-bar-file" title={file.name}>— {file.name}</span>}
        {file.unsaved && (
          <span className="title-bar-unsaved" role="img" aria-label={t('solution.unsaved')} aria-description={t('solution.unsavedHint')} title={t('solution.unsavedHint')}>•</span>
        )}
        {solving && <span className="title-bar-spinner" role="status" aria-label={t('app.solving')} />}
      </div>
      <div className="title-bar-fill" />
      <ReportEntryButton className="title-bar-button report-entry" />
      <LanguageSelector />
      <button type="button" className="title-bar-button help-button" onClick={() => void service.openBrowser(DOCUMENTATION_URL)}>
        {t('app.help')}
      </button>
      {squareButtons && (
        <div className="window-buttons">
          <button type="button" className="window-button" aria-label={t('app.minimize')} title={t('app.minimize')} onClick={() => void service.minimizeWindow()}>
            <svg viewBox="0 0 10 10" width="10" height="10" aria-hidden="true"><path d="M0 5h10" stroke="currentColor" /></svg>
          </button>
          <button type="button" className="window-button" aria-label={t('app.maximize')} title={t('app.maximize')} onClick={() => void service.maximizeWindow()}>
            <svg viewBox="0 0 10 10" width="10" height="10" aria-hidden="true"><rect x="0.5" y="0.5" width="9" height="9" fill="none" stroke="currentColor" /></svg>
          </button>
          <button type="button" className="window-button window-close" aria-label={t('app.close')} title={t('app.close')} onClick={() => void service.closeWindow()}>
            <svg viewBox="0 0 10 10" width="10" height="10" aria-hidden="true"><path d="M0 0l10 10M10 0L0 10" stroke="currentColor" /></svg>
          </button>
        </div>
      )}
    </header>
  );
});
