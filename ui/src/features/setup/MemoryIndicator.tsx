import { useTranslation } from 'react-i18next';

const GIB = 1024 ** 3;
/** Bytes as gibibytes with two decimals. */
export const toGb = (bytes: number) => (bytes / GIB).toFixed(2);

interface Props {
  estimateBytes: number;
  totalBytes: number;
  busy: boolean;
  onEstimate(): void;
  onCancel(): void;
}

/** "Memory Usage" with the last estimate and the machine's total; pressing it estimates. */
export function MemoryIndicator({ estimateBytes, totalBytes, busy, onEstimate, onCancel }: Props) {
  const { t } = useTranslation();
  return (
    <div className="memory-indicator">
      <span className="memory-hint" aria-hidden="true">{t('setup.clickMe')}</span>
      <button type="button" className="memory-button" onClick={onEstimate} disabled={busy} aria-busy={busy}>
        <span className="memory-label">{t('setup.memoryUsage')}</span>
        <span className="memory-figures">
          {busy ? (
            <span className="small-spinner" role="status" aria-label={t('setup.estimating')} />
          ) : (
            t('setup.memoryFigures', { estimate: toGb(estimateBytes), total: toGb(totalBytes) })
          )}
        </span>
      </button>
      {busy && (
        <button type="button" className="icon-button" aria-label={t('setup.cancelEstimate')} title={t('setup.cancelEstimate')} onClick={onCancel}>×</button>
      )}
    </div>
  );
}
