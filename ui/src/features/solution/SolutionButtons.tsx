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
export function SolutionButtons() {
  const { t } = useTranslation();
  const service = useService();
  const mode = service.solutionFiles;
  const canSave = useAppSelector((s) => canSaveSolution(s.solver));
  const idle = useAppSelector((s) => solutionFileIdle(s.solver));
  const browseOnly = useAppSelector((s) => s.solver.solutionFile.kind === 'browse');
  const [choosingKind, setChoosingKind] = useState(false);
  const picker = useRef<HTMLInputElement>(null);

  const save = (kind: SolutionKind) => {
    setChoosingKind(false);
    void service.saveSolution(kind);
  };
  const open = async () => {
    if (mode === 'paths') {
      await service.openSolutionFromChooser();
    } else if (mode === 'transfer' && (await service.mayDiscardSolve())) {
      picker.current?.click();
    }
  };
  const picked = (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    // Cleared so that picking the same file again still reports a change.
    e.target.value = '';
    if (file) void service.openSolutionUpload(file);
  };

  return (
    <div className="solution-buttons">
      <button type="button" className="button-secondary" disabled={!mode || !canSave} onClick={() => setChoosingKind(true)}>
        {t('solution.save')}
      </button>
      <button type="button" className="button-secondary" disabled={!mode || !idle} onClick={() => void open()}>
        {t('solution.open')}
      </button>
      {mode === 'transfer' && (
        <input
          ref={picker}
          type="file"
          accept={SOLUTION_EXTENSION}
          hidden
          aria-label={t('solution.openTitle')}
          onChange={picked}
        />
      )}
      {choosingKind && <SaveKindDialog browseOnly={browseOnly} onSave={save} onCancel={() => setChoosingKind(false)} />}
    </div>
  );
}
