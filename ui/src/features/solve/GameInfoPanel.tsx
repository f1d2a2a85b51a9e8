import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../app/hooks';
import { useService } from '../../app/serviceContext';
import { EmptyCard, PlayingCard } from '../../components/PlayingCard';
import { SolutionButtons } from '../solution/SolutionButtons';
import { cardText } from '../../cards/cards';
import { durationText } from './duration';
import { exploitabilityText, progressView, solveState, type Pending } from './mainButton';
import './solve.css';

/** A label and its figure; `explanation` says more on hover and to screen readers. */
function Pill({ label, value, note, explanation }: { label: string; value: string; note?: string; explanation?: string }) {
  return (
    <div className="info-pill" role="group" aria-label={label} title={explanation}>
      <span className="info-pill-label">{label}</span>
      <output className="info-pill-value" aria-label={label} aria-description={explanation}>
        {value}
        {note && <span className="info-pill-note"> {note}</span>}
      </output>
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

/** The board as five small cards, left to right in every language. */
function BoardCards({ board }: { board: readonly number[] }) {
  const { t } = useTranslation();
  return (
    <div className="game-info-board" role="list" aria-label={t('solve.board')} dir="ltr">
      {Array.from({ length: 5 }, (_, i) => (
        <span role="listitem" key={i} aria-label={board[i] !== undefined ? cardText(board[i]) : t('setup.emptySlot')}>
          {board[i] !== undefined ? <PlayingCard card={board[i]} size="small" /> : <EmptyCard size="small" />}
        </span>
      ))}
    </div>
  );
}

/**
 * The solve's figures: elapsed time (when `showElapsed`), time left and exploitability. When
 * the target has been reached, or a solve runs on past it until stopped, the time left says so
 * instead of a figure that would mean nothing (the pills keep one height in the small panel).
 */
function ProgressPills({ showElapsed }: { showElapsed: boolean }) {
  const { t } = useTranslation();
  const meta = useAppSelector((s) => s.solver.solvingMetadata);
  const target = useAppSelector((s) => s.solver.postFlopStartingParams.targetExploitability);
  const view = progressView(meta, target);
  const duration = (ms: number) => {
    const d = durationText(ms);
    return t(d.key, d.values);
  };
  const pending = (v: Pending) => (v === 'measuring' ? t('solve.measuring') : '—');
  return (
    <>
      {showElapsed && <Pill label={t('solve.elapsed')} value={duration(meta.elapsed)} />}
      {view.note === 'belowTargetRunning' ? (
        <Pill label={t('solve.timeLeft')} value={t('solve.untilStopped')} explanation={t('solve.belowTargetRunning')} />
      ) : view.note === 'targetReached' ? (
        <Pill label={t('solve.timeLeft')} value={t('solve.targetReached')} />
      ) : (
        <Pill label={t('solve.timeLeft')} value={typeof view.timeLeft === 'number' ? duration(view.timeLeft) : pending(view.timeLeft)} />
      )}
      {typeof view.exploitability === 'number' ? (
        <Pill label={t('solve.exploitability')} value={exploitabilityText(view.exploitability)} note={t('solve.ofPot')} />
      ) : (
        <Pill label={t('solve.exploitability')} value={pending(view.exploitability)} />
      )}
    </>
  );
}

/**
 * The game-information panel: the board, elapsed time (on windows taller than
 * 550 pixels), time left and exploitability, and the solve buttons.
 */
export function GameInfoPanel({ onNew, windowHeight }: { onNew(): void; windowHeight: number }) {
  const { t } = useTranslation();
  const board = useAppSelector((s) => s.solver.postFlopStartingParams.board);
  return (
    <section className="game-info" aria-label={t('solve.gameInfo')}>
      <BoardCards board={board} />
      <ProgressPills showElapsed={windowHeight > 550} />
      {/* Short windows have no room for a row of their own. */}
      {windowHeight > 550 && <SolutionButtons />}
      <SolveButtons onNew={onNew} extra={windowHeight > 550 ? undefined : <SolutionButtons compact />} />
    </section>
  );
}

/** The narrow layout's game information: the board and the figures in one wrapping row, then the buttons. */
export function CompactGameInfo({ onNew }: { onNew(): void }) {
  const { t } = useTranslation();
  const board = useAppSelector((s) => s.solver.postFlopStartingParams.board);
  return (
    <section className="game-info compact" aria-label={t('solve.gameInfo')}>
      <div className="compact-figures">
        <BoardCards board={board} />
        <ProgressPills showElapsed />
      </div>
      <SolveButtons onNew={onNew} extra={<SolutionButtons compact />} />
    </section>
  );
}
