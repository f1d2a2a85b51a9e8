import { useTranslation } from 'react-i18next';
import { PostFlopAction } from '../../bridge/protocol';
import { parseLabel } from './reportModel';

const KEYS: Record<number, 'fold' | 'check' | 'call' | 'bet' | 'allIn' | 'raise'> = {
  [PostFlopAction.FOLD]: 'fold',
  [PostFlopAction.CHECK]: 'check',
  [PostFlopAction.CALL]: 'call',
  [PostFlopAction.BET]: 'bet',
  [PostFlopAction.RAISE]: 'raise',
  [PostFlopAction.ALL_IN]: 'allIn',
};

/**
 * A results file's action label in the interface's language: the kind translated, the size
 * (percent of the pot) as a percentage ("Bet 33" → "Bet 33%"). A label of no known kind stays as written.
 */
export function useLabelText(): (label: string) => string {
  const { t } = useTranslation();
  return (label) => {
    const { kind, size } = parseLabel(label);
    if (kind === null) return label;
    const name = t(`browser.actions.${KEYS[kind]}`);
    return size === null ? name : `${name} ${size}%`;
  };
}
