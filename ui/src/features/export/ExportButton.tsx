import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../app/hooks';
import { useService } from '../../app/serviceContext';
import { actionText } from '../browser/actions';
import { latestDecisionIdx, isDecision } from '../browser/selectors';
import { csvFileName, lineCodes, nodeCsv } from './csv';

/** Saves the decision node in focus as CSV (file chooser on the desktop, download in a browser). */
export function ExportButton() {
  const { t } = useTranslation();
  const service = useService();
  const nodes = useAppSelector((s) => s.solver.gameNodes);
  const active = useAppSelector((s) => s.solver.activeGameNodeIdx);
  const history = useAppSelector((s) => s.solver.gameNodeActionIdxHistory);
  const board = useAppSelector((s) => s.solver.postFlopStartingParams.board);
  const firstRun = useAppSelector((s) => s.solver.solvingMetadata.firstRunComplete);
  const [busy, setBusy] = useState(false);
  const index = latestDecisionIdx(nodes, active);
  const node = nodes[index];
  const exportNode = async () => {
    if (!isDecision(node)) return;
    setBusy(true);
    try {
      const text = nodeCsv(node, (i) => actionText(node.actions[i], t));
      await service.saveFile(csvFileName(board, node, index, lineCodes(nodes, history, index)), text, 'text/csv');
    } catch (e) {
      await service.alert(t('browser.exportFailed', { reason: e instanceof Error ? e.message : String(e) }));
    } finally {
      setBusy(false);
    }
  };
  return (
    <button type="button" className="link-button" disabled={busy || !firstRun || !isDecision(node)} onClick={() => void exportNode()}>
      {t('browser.exportCsv')}
    </button>
  );
}
