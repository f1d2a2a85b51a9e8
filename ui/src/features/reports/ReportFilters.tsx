import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { reportsActions, selectAllRows, selectShownRows } from './reportsSlice';
import { FEATURES, type Feature } from './textures';

/**
 * Texture filters: toggles per category (pressed ones let their flops through; none pressed
 * lets all through), one group per texture, every group applying at once.
 */
export function ReportFilters() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const filters = useAppSelector((s) => s.reports.filters);
  const all = useAppSelector(selectAllRows);
  const shown = useAppSelector(selectShownRows);
  const any = (Object.keys(FEATURES) as Feature[]).some((f) => filters[f].length > 0);
  const present = (f: Feature, c: string) => all.some((r) => r.textures[f] === c);
  const name = (f: Feature, c: string) => (f === 'highCard' ? c : t(`reports.textures.${c as 'monotone'}`));
  return (
    <div className="report-filters" role="group" aria-label={t('reports.filters')}>
      {(Object.keys(FEATURES) as Feature[]).map((f) => (
        <div key={f} className={`report-filter filter-${f}`} role="group" aria-label={t(`reports.features.${f}`)}>
          <span className="report-filter-name">{t(`reports.features.${f}`)}</span>
          <span className="report-filter-options" dir={f === 'highCard' ? 'ltr' : undefined}>
            {FEATURES[f].map((c) => (
              <button
                key={c}
                type="button"
                className="report-toggle"
                aria-pressed={filters[f].includes(c)}
                disabled={!present(f, c) && !filters[f].includes(c)}
                onClick={() => dispatch(reportsActions.toggleFilter({ feature: f, category: c }))}
              >
                {name(f, c)}
              </button>
            ))}
          </span>
        </div>
      ))}
      <span className="report-shown" role="status">{t('reports.shown', { shown: shown.length, total: all.length })}</span>
      <button type="button" className="link-button" disabled={!any} onClick={() => dispatch(reportsActions.clearFilters())}>
        {t('reports.clearFilters')}
      </button>
    </div>
  );
}
