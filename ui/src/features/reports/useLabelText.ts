import { useTranslation } from 'react-i18next';
import { LABEL_KEYS } from '../browser/actions';
import { parseLabel } from './reportModel';

/**
 * A results file's action label in the interface's language: the kind translated, the size
 * (percent of the pot) as a percentage ("Bet 33" → "Bet 33%"). A label of no known kind stays as written.
 */
export function useLabelText(): (label: string) => string {
  const { t } = useTranslation();
  return (label) => {
    const { kind, size } = parseLabel(label);
    if (kind === null) return label;
    const name = t(`browser.actions.${LABEL_KEYS[kind]}`);
    return size === null ? name : `${name} ${size}%`;
  };
}
