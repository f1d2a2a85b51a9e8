import { useMemo } from 'react';
import { useAppSelector } from '../../app/hooks';
import { labelColors } from './reportModel';
import { selectLabels, selectShownRows } from './reportsSlice';
import { useLabelText } from './useLabelText';

/** What every part of the view draws from: the rows shown, the node, its action labels, their colours and texts. */
export function useShownReport() {
  const rows = useAppSelector(selectShownRows);
  const labels = useAppSelector(selectLabels);
  const node = useAppSelector((s) => s.reports.node);
  const colors = useMemo(() => labelColors(labels), [labels]);
  const labelText = useLabelText();
  return { rows, labels, node, colors, labelText };
}
