import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../app/hooks';
import { useService } from '../../app/serviceContext';
import { EmptyCard, PlayingCard } from '../../components/PlayingCard';
import { SolutionButtons } from '../solution/SolutionButtons';
import { cardText } from '../../cards/cards';
import { durationText } from './duration';
import { exploitabilityText, solveState } from './mainButton';
import './solve.css';

function Pill({ label, value }: { label: string; value: string }) {
  return (
    <div className="info-pill" role="group" aria-label={label}>
      <span className="info-pill-label">{label}</span>
      <output className="info-pill-value" aria-label={label}>{value}</output>
    </div>
  );
}

/** "New" and the Solve / Stop / Stopping button, with `extra` controls between them. */
export function SolveButtons({ onNew, extra }: { onNew(): void; extra?: ReactNode }) {
  const { t } = useTranslation();
  const service = useService();
  const meta = useAppSelector((s) => s.solver.solvingMetadata);
  // A tree opened from a browse file has no regrets to continue from.
  const readOnly = useAppSelector((s) => s.solver.solutionFile.readOnly);
  const state = solveState(meta);
  const label = state === 'solving' ? t('solve.stop') : state === 'stopping' ? t('solve.stopping') : t('solve.solve');
  const press = () => {
    if (state === 'solving') void service.stopPostFlopSolver();
    else if (state === 'idle' && !readOnly) service.startPostFlopSolver();
  };
  return (
    <div className="solve-buttons">
      <button type="button" className="button-secondary" onClick={onNew}>{t('solve.new')}</button>
      {extra}
      <button
        type="button"
        className={`button-primary main-solve-button state-${state}`}
        aria-busy={state === 'stopping'}
        disabled={state === 'idle' && readOnly}
        title={state === 'idle' && readOnly ? t('solution.readOnly') : undefined}
        onClick={press}
      >
        {label}
      </button>
    </div>
  );
}

/**
 * The game-information panel: the board, elapsed time (on windows taller than
 * 550 pixels), time left and exploitability, and the solve buttons.
 */
export function GameInfoPanel({ onNew, windowHeight }: { onNew(): void; windowHeight: number }) {
  const { t } = useTranslation();
  const board = useAppSelector((s) => s.solver.postFlopStartingParams.board);
  const meta = useAppSelector((s) => s.solver.solvingMetadata);
  const duration = (ms: number) => {
    const d = durationText(ms);
    return t(d.key, d.values);
  };
  return (
    <section className="game-info" aria-label={t('solve.gameInfo')}>
      <div className="game-info-board" role="list" aria-label={t('solve.board')}>
        {Array.from({ length: 5 }, (_, i) => (
          <span role="listitem" key={i} aria-label={board[i] !== undefined ? cardText(board[i]) : t('setup.emptySlot')}>
            {board[i] !== undefined ? <PlayingCard card={board[i]} size="small" /> : <EmptyCard size="small" />}
          </span>
        ))}
      </div>
      {windowHeight > 550 && <Pill label={t('solve.elapsed')} value={duration(meta.elapsed)} />}
      <Pill label={t('solve.timeLeft')} value={duration(meta.timeLeft)} />
      <Pill label={t('solve.exploitability')} value={`${exploitabilityText(meta.exploitability)} ${t('solve.ofPot')}`} />
      {/* Short windows have no room for a row of their own. */}
      {windowHeight > 550 && <SolutionButtons />}
      <SolveButtons onNew={onNew} extra={windowHeight > 550 ? undefined : <SolutionButtons compact />} />
    </section>
  );
}
