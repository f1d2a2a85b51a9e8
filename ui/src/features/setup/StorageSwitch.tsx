import { useId } from 'react';
import { useTranslation } from 'react-i18next';

interface Props {
  checked: boolean;
  onChange(checked: boolean): void;
}

/**
 * The storage mode of the spot's tree: a switch labelled "Compressed storage" whose
 * help text shows as a tooltip on hover and keyboard focus and is the switch's
 * accessible description.
 */
export function StorageSwitch({ checked, onChange }: Props) {
  const { t } = useTranslation();
  const helpId = useId();
  return (
    <span className="storage-switch">
      <label>
        <input type="checkbox" role="switch" checked={checked} aria-describedby={helpId} onChange={(e) => onChange(e.target.checked)} />
        <span className="storage-track" aria-hidden="true" />
        {t('setup.compressedStorage')}
      </label>
      <span className="storage-help" id={helpId} role="tooltip">{t('setup.compressedStorageHelp')}</span>
    </span>
  );
}
