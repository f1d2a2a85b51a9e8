import { useRef, useState, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../app/hooks';
import { useService } from '../../app/serviceContext';
import type { SolutionKind } from '../../bridge/protocol';
import { SaveKindDialog } from './SaveKindDialog';
import { canSaveSolution, SOLUTION_EXTENSION, solutionFileIdle } from './solutionFile';
import './solution.css';

/**
 * "Save" and "Open" for solution files. Save asks full or browse, then saves (the
 * desktop's chooser, or a download); Open asks before discarding an unsaved solve,
 * then takes a file (the desktop's chooser, or the browser's file picker). Both are
 * off without a host and while anything builds, solves, saves or opens.
 */
function SaveIcon() {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path d="M2 1h10l3 3v11H1V1h1zm2 1v4h7V2H4zm1 7v5h6V9H5z" fill="currentColor" />
    </svg>
  );
}

function OpenIcon() {
  return (
    <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path d="M1 3h5l1.5 1.5H14V6H4L1.5 13H1V3zm3.5 4H16l-2.5 7H2l2.5-7z" fill="currentColor" />
    </svg>
  );
}

/**
 * Open as one flow for every button that offers it: the desktop's chooser, or the
 * browser's file picker after the discard question. `onOpened` runs after a file opened.
 */
function useOpenSolution(onOpened?: () => void) {
  const { t } = useTranslation();
  const service = useService();
  const mode = service.solutionFiles;
  const idle = useAppSelector((s) => solutionFileIdle(s.solver));
  const picker = useRef<HTMLInputElement>(null);
  const done = (opened: boolean) => {
    if (opened) onOpened?.();
  };
  const open = async () => {
    if (mode === 'paths') {
      done(await service.openSolutionFromChooser());
    } else if (mode === 'transfer' && (await service.mayDiscardSolve())) {
      picker.current?.click();
    }
  };
  const picked = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Cleared so that picking the same file again still reports a change.
    e.target.value = '';
    if (file) void service.openSolutionUpload(file).then(done);
  };
  const input =
    mode === 'transfer' ? (
      <input ref={picker} type="file" accept={SOLUTION_EXTENSION} hidden aria-label={t('solution.openTitle')} onChange={picked} />
    ) : null;
  return { enabled: mode !== null && idle, open, input };
}

/** "Open Solution" on its own, for the set-up menu (the only thing on screen before a first tree). */
export function OpenSolutionButton({ onOpened }: { onOpened(): void }) {
  const { t } = useTranslation();
  const { enabled, open, input } = useOpenSolution(onOpened);
  return (
    <>
      <button type="button" className="button-secondary open-solution-button" disabled={!enabled} onClick={() => void open()}>
        {t('solution.openTitle')}
      </button>
      {input}
    </>
  );
}

/** `compact`: two small icon buttons (named and titled all the same) for short windows. */
export function SolutionButtons({ compact = false }: { compact?: boolean }) {
  const { t } = useTranslation();
  const service = useService();
  const mode = service.solutionFiles;
  const canSave = useAppSelector((s) => canSaveSolution(s.solver));
  const browseOnly = useAppSelector((s) => s.solver.solutionFile.readOnly);
  const [choosingKind, setChoosingKind] = useState(false);
  const { enabled: canOpen, open, input } = useOpenSolution();

  const save = (kind: SolutionKind) => {
    setChoosingKind(false);
    void service.saveSolution(kind);
  };

  const iconProps = (label: string) => (compact ? { 'aria-label': label, title: label } : {});
  return (
    <div className={`solution-buttons${compact ? ' compact' : ''}`}>
      <button
        type="button"
        className="button-secondary"
        {...iconProps(t('solution.save'))}
        disabled={!mode || !canSave}
        onClick={() => setChoosingKind(true)}
      >
        {compact ? <SaveIcon /> : t('solution.save')}
      </button>
      <button type="button" className="button-secondary" {...iconProps(t('solution.open'))} disabled={!canOpen} onClick={() => void open()}>
        {compact ? <OpenIcon /> : t('solution.open')}
      </button>
      {input}
      {choosingKind && <SaveKindDialog browseOnly={browseOnly} onSave={save} onCancel={() => setChoosingKind(false)} />}
    </div>
  );
}
