import { useTranslation } from 'react-i18next';

const GIB = 1024 ** 3;
/** Bytes as gibibytes with two decimals. */
export const toGb = (bytes: number) => (bytes / GIB).toFixed(2);

interface Props {
  /** The last estimate; null when none was made. */
  estimateBytes: number | null;
  /** The spot changed since the estimate was made. */
  stale: boolean;
  totalBytes: number;
  busy: boolean;
  onEstimate(): void;
  onCancel(): void;
}

/**
 * "Memory Usage" with the last estimate and the machine's total; pressing it estimates.
 * Before any estimate it shows a dash, and an estimate made for a spot since edited is
 * marked out of date.
 */
export function MemoryIndicator({ estimateBytes, stale, totalBytes, busy, onEstimate, onCancel }: Props) {
  const { t } = useTranslation();
  // The machine's memory is unknown until the host has answered: a dash, not 0.00.
  const total = totalBytes > 0 ? toGb(totalBytes) : '—';
  const figures = estimateBytes === null
    ? t('setup.memoryFiguresNone', { total })
    : t('setup.memoryFigures', { estimate: toGb(estimateBytes), total });
  return (
    <div className="memory-indicator">
      <span className="memory-hint" aria-hidden="true">{t('setup.clickMe')}</span>
      <button
        type="button"
        className={`memory-button${stale ? ' stale' : ''}`}
        onClick={onEstimate}
        disabled={busy}
        aria-busy={busy}
        title={stale ? t('setup.memoryStaleHint') : undefined}
      >
        <span className="memory-label">{t('setup.memoryUsage')}</span>
        <span className="memory-figures">
          {busy ? (
            <span className="small-spinner" role="status" aria-label={t('setup.estimating')} />
          ) : (
            <>
              {figures}
              {stale && <span className="memory-stale"> · {t('setup.memoryStale')}</span>}
            </>
          )}
        </span>
      </button>
      {busy && (
        <button type="button" className="icon-button" aria-label={t('setup.cancelEstimate')} title={t('setup.cancelEstimate')} onClick={onCancel}>×</button>
      )}
    </div>
  );
}
