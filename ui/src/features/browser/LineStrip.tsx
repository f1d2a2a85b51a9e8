import { useEffect, useMemo, useRef, useState, type WheelEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../app/hooks';
import { useService } from '../../app/serviceContext';
import { NodeKind, type ChanceNode, type GameNode, type PlayerActionNode } from '../../bridge/protocol';
import { cardText, isCardValue } from '../../cards/cards';
import { EmptyCard, PlayingCard } from '../../components/PlayingCard';
import { BoardSelector } from '../setup/BoardSelector';
import { actionColor, actionText } from './actions';
import { barShare, compact, percent1 } from './format';
import { selectActiveIdx, selectHistory, selectNodes } from './selectors';
import { LockGlyph } from './HandGrid';

const STEP_PX = 150;
const CREEP_PX = 4;
const CREEP_MS = 16;
const VIEW_MARGIN_PX = 10;

/** Cards a chance node may not deal: the board and the card dealt at the latest earlier chance node. */
export function blockedCards(nodes: readonly GameNode[], history: readonly number[], board: readonly number[], index: number): number[] {
  const blocked = [...board];
  for (let i = index - 1; i >= 0; i--) {
    if (nodes[i]?.kind === NodeKind.CHANCE) {
      if (isCardValue(history[i])) blocked.push(history[i]);
      break;
    }
  }
  return blocked;
}

function DecisionCard({ node, index, chosen, active, compactRows }: {
  node: PlayerActionNode; index: number; chosen: number | undefined; active: boolean; compactRows?: boolean;
}) {
  const { t } = useTranslation();
  const service = useService();
  const actions = node.actions ?? [];
  return (
    <div
      className={`node-card decision-card${active ? ' active' : ''}${compactRows ? ' compact' : ''}`}
      role="group"
      aria-label={t('browser.nodeLabel', { n: index + 1, player: node.playerString })}
      aria-current={active ? 'step' : undefined}
      onClick={() => void service.setGameNodeActive(index)}
    >
      <div className="node-head">
        <span className="node-player">
          {node.playerString}
          {node.locked && (
            <span className="node-locked" role="img" aria-label={t('locks.lockedNode')} title={t('locks.lockedNode')}>
              <LockGlyph className="node-lock-glyph" />
            </span>
          )}
        </span>
        <span className="node-figures">
          <span>{t('browser.potLabel', { pot: compact(node.pot ?? 0, 2) })}</span>
          <span>{t('browser.stackLabel', { stack: compact(node.stack, 2) })}</span>
        </span>
      </div>
      <div className="node-rows" onWheel={(e) => e.stopPropagation()}>
        {actions.map((a, i) => {
          const color = actionColor(actions, i);
          const freq = node.strategies?.[i]?.weight ?? 0;
          const label = actionText(a, t);
          const share = node.sizes?.[i];
          const shareText = typeof share === 'number' ? `${Math.round(share * 100)}%` : '';
          return (
            <button
              type="button"
              key={i}
              className={`node-row${chosen === i ? ' chosen' : ''}`}
              style={chosen === i ? { background: color } : undefined}
              aria-pressed={chosen === i}
              aria-label={`${actionText(a, t, share)} ${percent1(freq)}`}
              onClick={(e) => {
                e.stopPropagation();
                void service.actionOrChanceUpdated(index, i);
              }}
            >
              <span className="color-chip" style={{ background: color }} />
              <span className="node-row-label">
                {label}
                {shareText && <span className="node-row-share" title={t('browser.sizeOfPot')}> {shareText}</span>}
              </span>
              <span className="node-row-bar">
                <span style={{ width: `${barShare(freq) * 100}%`, background: color }} />
              </span>
              <span className="node-row-freq">{percent1(freq)}</span>
            </button>
          );
        })}
      </div>
    </div>
  );
}

function ChanceCard({ node, dealt, onSelect }: { node: ChanceNode; dealt: number | undefined; onSelect(): void }) {
  const { t } = useTranslation();
  const round = node.round === 'River' ? t('browser.river') : t('browser.turn');
  return (
    <div className="node-card chance-card" role="group" aria-label={round}>
      <div className="node-head">
        <span className="node-player">{round}</span>
        <span className="node-figures"><span>{t('browser.potLabel', { pot: compact(node.pot ?? 0, 2) })}</span></span>
      </div>
      <div className="chance-body">
        <span aria-label={isCardValue(dealt) ? cardText(dealt) : t('setup.emptySlot')} role="img">
          {isCardValue(dealt) ? <PlayingCard card={dealt} size="large" /> : <EmptyCard size="large" />}
        </span>
        <button type="button" className="button-secondary small" onClick={onSelect}>{t('browser.select', { round })}</button>
      </div>
    </div>
  );
}

function TerminalCard() {
  const { t } = useTranslation();
  return (
    <div className="node-card terminal-card" role="group" aria-label={t('browser.gg')}>
      <span>{t('browser.gg')}</span>
    </div>
  );
}

/** Opens the card selector for the line's last node when the line ends at a chance node still without a card. */
function useChanceSelector() {
  const nodes = useAppSelector(selectNodes);
  const history = useAppSelector(selectHistory);
  const [open, setOpen] = useState<number | null>(null);
  // Keyed by the line itself, not by every live refresh of its records: a selector
  // closed without a card stays closed while the solve keeps refreshing. A card is
  // stored in the history before the nodes after it arrive; until they do, the line
  // still ends at that chance node, which must not ask for its card again.
  const lineKey = `${nodes.length}:${history.join(',')}`;
  useEffect(() => {
    const last = nodes.length - 1;
    if (nodes[last]?.kind === NodeKind.CHANCE && history[last] === undefined) setOpen(last);
  }, [lineKey]);
  return [open, setOpen] as const;
}

/** The chance-node card selector, one card, with the right cards blocked. */
function ChanceSelector({ index, onClose }: { index: number; onClose(): void }) {
  const service = useService();
  const nodes = useAppSelector(selectNodes);
  const history = useAppSelector(selectHistory);
  const board = useAppSelector((s) => s.solver.postFlopStartingParams.board);
  const blocked = useMemo(() => blockedCards(nodes, history, board, index), [nodes, history, board, index]);
  return (
    <BoardSelector
      initial={[]}
      maxCards={1}
      unavailable={blocked}
      onClose={onClose}
      onContinue={(cards) => {
        onClose();
        const card = cards[0];
        if (isCardValue(card) && !blocked.includes(card)) void service.actionOrChanceUpdated(index, card);
      }}
    />
  );
}

/** The node cards of the line of play, shared by the wide strip and the narrow drop-down. */
export function NodeCards({ compactRows }: { compactRows?: boolean }) {
  const nodes = useAppSelector(selectNodes);
  const history = useAppSelector(selectHistory);
  const active = useAppSelector(selectActiveIdx);
  const [selecting, setSelecting] = useChanceSelector();
  return (
    <>
      {nodes.map((node, i) =>
        node.kind === NodeKind.PLAYER ? (
          <DecisionCard key={i} node={node} index={i} chosen={history[i]} active={i === active} compactRows={compactRows} />
        ) : node.kind === NodeKind.CHANCE ? (
          <ChanceCard key={i} node={node} dealt={history[i]} onSelect={() => setSelecting(i)} />
        ) : (
          <TerminalCard key={i} />
        ),
      )}
      {selecting !== null && selecting < nodes.length && <ChanceSelector index={selecting} onClose={() => setSelecting(null)} />}
    </>
  );
}

/**
 * The line-of-play strip: one card per node, scrolled sideways by the wheel and by
 * the chevrons, keeping the active node in view and following the line's end.
 */
export function LineStrip({ before }: { before?: React.ReactNode }) {
  const { t } = useTranslation();
  const nodes = useAppSelector(selectNodes);
  const active = useAppSelector(selectActiveIdx);
  const scroller = useRef<HTMLDivElement>(null);
  const creep = useRef<ReturnType<typeof setInterval> | undefined>(undefined);

  useEffect(() => {
    const el = scroller.current;
    const card = el?.querySelectorAll<HTMLElement>('.node-card')[active];
    if (!el || !card) return;
    const left = card.offsetLeft - el.offsetLeft;
    if (left < el.scrollLeft + VIEW_MARGIN_PX) el.scrollTo?.({ left: left - VIEW_MARGIN_PX, behavior: 'smooth' });
    else if (left + card.offsetWidth > el.scrollLeft + el.clientWidth - VIEW_MARGIN_PX) {
      el.scrollTo?.({ left: left + card.offsetWidth - el.clientWidth + VIEW_MARGIN_PX, behavior: 'smooth' });
    }
  }, [active]);

  useEffect(() => {
    const timer = setTimeout(() => {
      const el = scroller.current;
      el?.scrollTo?.({ left: el.scrollWidth, behavior: 'smooth' });
    }, 50);
    return () => clearTimeout(timer);
  }, [nodes.length]);

  useEffect(() => () => clearInterval(creep.current), []);

  const step = (dir: number) => scroller.current?.scrollBy?.({ left: dir * STEP_PX, behavior: 'smooth' });
  const startCreep = (dir: number) => {
    clearInterval(creep.current);
    creep.current = setInterval(() => {
      if (scroller.current) scroller.current.scrollLeft += dir * CREEP_PX;
    }, CREEP_MS);
  };
  const stopCreep = () => clearInterval(creep.current);
  const onWheel = (e: WheelEvent<HTMLDivElement>) => {
    if (scroller.current) scroller.current.scrollLeft += e.deltaY + e.deltaX;
  };

  const chevron = (dir: number) => (
    <button
      type="button"
      className="chevron"
      aria-label={dir < 0 ? t('browser.scrollLeft') : t('browser.scrollRight')}
      onClick={() => step(dir)}
      onMouseEnter={() => startCreep(dir)}
      onMouseLeave={stopCreep}
    >
      {dir < 0 ? '‹' : '›'}
    </button>
  );

  return (
    <div className="line-strip">
      {before}
      {chevron(-1)}
      <div className="strip-scroller" ref={scroller} onWheel={onWheel} role="region" aria-label={t('browser.lineOfPlay')}>
        <NodeCards />
      </div>
      {chevron(1)}
    </div>
  );
}
