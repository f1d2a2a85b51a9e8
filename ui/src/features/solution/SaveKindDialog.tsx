import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SolutionKind } from '../../bridge/protocol';

/**
 * Asks which kind of file to save: full (can resume solving) or browse (smaller,
 * read only). A tree opened from a browse file can only be saved as browse.
 */
export function SaveKindDialog({
  browseOnly, onSave, onCancel,
}: { browseOnly: boolean; onSave(kind: SolutionKind): void; onCancel(): void }) {
  const { t } = useTranslation();
  const [kind, setKind] = useState<SolutionKind>(browseOnly ? 'browse' : 'full');
  const saveButton = useRef<HTMLButtonElement>(null);
  useEffect(() => saveButton.current?.focus(), []);
  const option = (value: SolutionKind, label: string, hint: string, disabled = false) => (
    <label className={`save-kind-option${kind === value ? ' selected' : ''}${disabled ? ' disabled' : ''}`}>
      <input type="radio" name="solution-kind" value={value} checked={kind === value} disabled={disabled} onChange={() => setKind(value)} />
      <span className="save-kind-text">
        <span className="save-kind-label">{label}</span>
        <span className="save-kind-hint">{hint}</span>
      </span>
    </label>
  );
  return (
    <div className="modal-backdrop dialog-backdrop" onKeyDown={(e) => e.key === 'Escape' && onCancel()}>
      <div className="dialog save-kind-dialog" role="dialog" aria-modal="true" aria-labelledby="save-kind-title">
        <h2 id="save-kind-title">{t('solution.saveTitle')}</h2>
        <fieldset className="save-kind-options">
          <legend>{t('solution.kind')}</legend>
          {option('full', t('solution.full'), t('solution.fullHint'), browseOnly)}
          {option('browse', t('solution.browse'), t('solution.browseHint'))}
        </fieldset>
        <div className="dialog-buttons">
          <button ref={saveButton} type="button" className="button-primary" onClick={() => onSave(kind)}>{t('solution.save')}</button>
          <button type="button" className="button-secondary" onClick={onCancel}>{t('app.cancel')}</button>
        </div>
      </div>
    </div>
  );
}
