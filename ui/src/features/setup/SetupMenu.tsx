import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppSelector } from '../../app/hooks';
import type { Layout } from '../../app/layout';
import { useService } from '../../app/serviceContext';
import { STREETS, type Bet, type BetListKey, type PlayerPrefix } from '../../bridge/protocol';
import { cardText } from '../../cards/cards';
import { formatRangeSummary } from '../../cards/rangeText';
import { EmptyCard, PlayingCard } from '../../components/PlayingCard';
import { OpenSolutionButton } from '../solution/SolutionButtons';
import { scrollSideways, BetRow } from './BetRow';
import { BoardSelector } from './BoardSelector';
import { MemoryIndicator } from './MemoryIndicator';
import { NumberField } from './NumberField';
import { RangeEditor } from './RangeEditor';
import { RangeGridIcon } from './RangeGridIcon';
import { StorageSwitch } from './StorageSwitch';
import type { Spot } from './spot';
import { allValidFlags, validationAlertText, validationMessages, validityFlags, type ValidityFlags } from './validation';
import './setup.css';

interface Props {
  open: boolean;
  layout: Exclude<Layout, 'notice'>;
  spot: Spot;
  setSpot(update: (spot: Spot) => Spot): void;
  onClose(): void;
  onCopyOtherBets(): void;
}

function Section({ title, invalid, onClear, extra, children, className }: {
  title: string; invalid?: boolean; onClear(): void; extra?: ReactNode; children: ReactNode; className?: string;
}) {
  const { t } = useTranslation();
  return (
    <section className={`setup-section${className ? ` ${className}` : ''}`} aria-label={title}>
      <div className="section-head">
        <h3 className={invalid ? 'invalid' : undefined}>{title}</h3>
        <div className="section-head-buttons">
          {extra}
          <button type="button" className="link-button" aria-label={`${t('setup.clear')}: ${title}`} onClick={onClear}>{t('setup.clear')}</button>
        </div>
      </div>
      {children}
    </section>
  );
}

/** The most rake a pot can pay: rake × cap (the cap bounds the pot the rake applies to). */
function RakeHint({ rake, rakeCap }: { rake: number; rakeCap: number }) {
  const { t, i18n } = useTranslation();
  if (!(rakeCap > 0) && rake > 0) return <p className="rake-hint">{t('setup.rakeNoCap')}</p>;
  const amount = new Intl.NumberFormat(i18n.resolvedLanguage, { maximumFractionDigits: 2 }).format((rake / 100) * rakeCap);
  return <p className="rake-hint">{t('setup.rakeLimit', { amount })}</p>;
}

/**
 * The set-up menu: a drawer over the solution browser where the user describes the
 * spot, checks it, estimates its memory and builds or solves it.
 */
export function SetupMenu({ open, layout, spot, setSpot, onClose, onCopyOtherBets }: Props) {
  const { t } = useTranslation();
  const service = useService();
  const firstRunComplete = useAppSelector((s) => s.solver.solvingMetadata.firstRunComplete);
  const [flags, setFlags] = useState<ValidityFlags>(allValidFlags);
  const [totalMemory, setTotalMemory] = useState(0);
  const [estimate, setEstimate] = useState(0);
  const [estimating, setEstimating] = useState(false);
  const [rangeEditor, setRangeEditor] = useState<PlayerPrefix | null>(null);
  const [boardOpen, setBoardOpen] = useState(false);
  const estimateRun = useRef(0);

  useEffect(() => {
    void service.getSystemMemory().then(setTotalMemory);
  }, [service]);

  const set = <K extends keyof Spot>(key: K, value: Spot[K]) => setSpot((s) => ({ ...s, [key]: value }));

  /** Recomputes the flags; shows every failing rule and answers false when any fails. */
  const validate = (): boolean => {
    setFlags(validityFlags(spot));
    const messages = validationMessages(spot);
    if (messages.length === 0) return true;
    void service.alert(validationAlertText(messages.map((k) => t(k)), t('validation.header')));
    return false;
  };

  const runEstimate = async () => {
    if (!validate()) return;
    const run = ++estimateRun.current;
    setEstimating(true);
    try {
      const bytes = await service.estimatePostFlopMemoryUsage(spot);
      if (run === estimateRun.current) setEstimate(bytes);
    } catch {
      // A failed call leaves the previous estimate on display.
    } finally {
      setTimeout(() => {
        if (run === estimateRun.current) setEstimating(false);
      }, 250);
    }
  };

  const cancelEstimate = () => {
    estimateRun.current++;
    setEstimating(false);
    void service.cancelEstimatePostFlopMemoryUsage();
  };

  const close = () => {
    cancelEstimate();
    onClose();
  };

  const build = async (solve: boolean) => {
    if (!validate()) return;
    const bytes = solve ? await service.buildAndSolvePostFlopTree(spot) : await service.buildPostFlopTree(spot);
    if (bytes !== 0) onClose();
  };

  const narrow = layout === 'narrow';

  const player = (p: PlayerPrefix) => {
    const range = spot[`${p}Range`];
    const summary = formatRangeSummary(range);
    const title = p === 'oop' ? t('setup.oopSettings') : t('setup.ipSettings');
    const clear = () =>
      setSpot((s) => {
        const out = { ...s };
        for (const street of STREETS) {
          out[`${p}${street}Bets`] = [];
          out[`${p}${street}Raises`] = [];
        }
        return out;
      });
    const streetsInvalid = STREETS.some((st) => !flags[`${p}${st}Bets`] || !flags[`${p}${st}Raises`]);
    return (
      <Section
        key={p}
        className="player-section"
        title={title}
        invalid={!flags[`${p}Range`] || streetsInvalid}
        onClear={clear}
        extra={p === 'ip' ? <button type="button" className="link-button" onClick={onCopyOtherBets}>{t('setup.copyOtherBets')}</button> : undefined}
      >
        <div className="range-block">
          <div className="range-block-head">
            <span className={`block-title${flags[`${p}Range`] ? '' : ' invalid'}`}>{t('setup.range')}</span>
            <button type="button" className="button-secondary small" aria-label={`${t('setup.selectRange')}: ${title}`} onClick={() => setRangeEditor(p)}>
              {t('setup.selectRange')}
            </button>
          </div>
          <div className="range-block-body">
            <RangeGridIcon weights={range} />
            <p className="range-summary" dir="ltr" onWheel={scrollSideways} aria-label={`${t('setup.range')}: ${title}`}>{summary || t('setup.noHands')}</p>
          </div>
        </div>
        {STREETS.map((street) => {
          const allInKey = `${p}${street}AllIn` as const;
          const betsKey = `${p}${street}Bets` as BetListKey;
          const raisesKey = `${p}${street}Raises` as BetListKey;
          const streetTitle = t(`setup.${street.toLowerCase() as 'flop' | 'turn' | 'river'}Actions`);
          return (
            <div className="street-block" key={street} role="group" aria-label={`${title}: ${streetTitle}`}>
              <div className="street-head">
                <span className={`block-title${flags[betsKey] && flags[raisesKey] ? '' : ' invalid'}`}>{streetTitle}</span>
                <label className="all-in-switch">
                  <input type="checkbox" checked={spot[allInKey]} onChange={(e) => set(allInKey, e.target.checked)} />
                  <span className="all-in-box" aria-hidden="true" />
                  {t('setup.addAllIn')}
                </label>
              </div>
              <BetRow id={`${p}-${street}-bets`} label={t('setup.allowedBets')} bets={spot[betsKey]} invalid={!flags[betsKey]} onChange={(b: Bet[]) => set(betsKey, b)} />
              <BetRow id={`${p}-${street}-raises`} label={t('setup.allowedRaises')} bets={spot[raisesKey]} invalid={!flags[raisesKey]} onChange={(b: Bet[]) => set(raisesKey, b)} />
            </div>
          );
        })}
      </Section>
    );
  };

  return (
    <>
      <div className={`drawer-backdrop${open ? ' open' : ''}`} aria-hidden="true" />
      <aside className={`setup-drawer${open ? ' open' : ''}${narrow ? ' narrow' : ''}`} aria-label={t('setup.title')} aria-hidden={!open} inert={!open}>
        <div className="drawer-head">
          <div>
            <h2>{t('setup.title')}</h2>
            <p className="drawer-description">{t('setup.description')}</p>
          </div>
          <StorageSwitch checked={spot.compressedStorage} onChange={(on) => set('compressedStorage', on)} />
          <MemoryIndicator estimateBytes={estimate} totalBytes={totalMemory} busy={estimating} onEstimate={() => void runEstimate()} onCancel={cancelEstimate} />
          {firstRunComplete && (
            <button type="button" className="icon-button drawer-close" aria-label={t('setup.closeMenu')} onClick={close}>×</button>
          )}
        </div>
        <div className="drawer-body">
          <div className="setup-row">
            <Section
              title={t('setup.basic')}
              invalid={!(flags.startingPot && flags.effectiveStack && flags.rake && flags.rakeCap)}
              onClear={() => setSpot((s) => ({ ...s, startingPot: 0, effectiveStack: 0, rake: 0, rakeCap: 0 }))}
            >
              <div className="field-grid">
                <NumberField id="startingPot" label={t('setup.startingPot')} kind="integer" value={spot.startingPot} invalid={!flags.startingPot} onChange={(v) => set('startingPot', v)} />
                <NumberField id="effectiveStack" label={t('setup.smallestStack')} kind="integer" value={spot.effectiveStack} invalid={!flags.effectiveStack} onChange={(v) => set('effectiveStack', v)} />
                <NumberField id="rake" label={t('setup.rake')} kind="integer" value={spot.rake} invalid={!flags.rake} onChange={(v) => set('rake', v)} />
                <NumberField id="rakeCap" label={t('setup.rakeCap')} kind="integer" value={spot.rakeCap} invalid={!flags.rakeCap} onChange={(v) => set('rakeCap', v)} />
              </div>
              <RakeHint rake={spot.rake} rakeCap={spot.rakeCap} />
            </Section>
            <Section
              title={t('setup.advanced')}
              invalid={!(flags.allInThreshold && flags.mergingThreshold && flags.maxNumberOfActions && flags.targetExploitability)}
              onClear={() => setSpot((s) => ({ ...s, allInThreshold: 0, mergingThreshold: 0, maxNumberOfActions: 0, targetExploitability: 0 }))}
            >
              <div className="field-grid">
                <NumberField id="allInThreshold" label={t('setup.allInThreshold')} kind="integer" value={spot.allInThreshold} invalid={!flags.allInThreshold} onChange={(v) => set('allInThreshold', v)} />
                <NumberField id="mergingThreshold" label={t('setup.mergingThreshold')} kind="integer" value={spot.mergingThreshold} invalid={!flags.mergingThreshold} onChange={(v) => set('mergingThreshold', v)} />
                <NumberField id="maxNumberOfActions" label={t('setup.maxActions')} kind="integer" value={spot.maxNumberOfActions} invalid={!flags.maxNumberOfActions} onChange={(v) => set('maxNumberOfActions', v)} />
                <NumberField id="targetExploitability" label={t('setup.targetExploitability')} kind="decimal" value={spot.targetExploitability} invalid={!flags.targetExploitability} onChange={(v) => set('targetExploitability', v)} />
              </div>
            </Section>
            <Section title={t('setup.boardSettings')} invalid={!flags.board} onClear={() => set('board', [])}>
              <div className="board-row">
                <div className="board-cards" dir="ltr" role="list" aria-label={t('setup.boardSettings')}>
                  {Array.from({ length: 5 }, (_, i) => (
                    <span role="listitem" key={i} aria-label={`${t('setup.boardSlot', { n: i + 1 })}: ${spot.board[i] !== undefined ? cardText(spot.board[i]) : t('setup.emptySlot')}`}>
                      {spot.board[i] !== undefined ? <PlayingCard card={spot.board[i]} size="large" /> : <EmptyCard size="large" />}
                    </span>
                  ))}
                </div>
                <button type="button" className="button-secondary" onClick={() => setBoardOpen(true)}>{t('setup.selectBoard')}</button>
              </div>
            </Section>
          </div>
          <div className="setup-row players">
            {player('oop')}
            {player('ip')}
          </div>
        </div>
        <div className="drawer-foot">
          <OpenSolutionButton onOpened={onClose} />
          <button type="button" className="button-secondary" onClick={() => void build(false)}>{t('setup.buildTreeOnly')}</button>
          <button type="button" className="button-primary" onClick={() => void build(true)}>{t('setup.solve')}</button>
        </div>
      </aside>
      {rangeEditor && (
        <RangeEditor
          title={`${rangeEditor === 'oop' ? t('setup.oopSettings') : t('setup.ipSettings')} — ${t('setup.range')}`}
          initial={spot[`${rangeEditor}Range`]}
          narrow={narrow}
          onClose={() => setRangeEditor(null)}
          onContinue={(w) => {
            set(`${rangeEditor}Range`, w);
            setRangeEditor(null);
          }}
        />
      )}
      {boardOpen && (
        <BoardSelector
          initial={spot.board}
          onClose={() => setBoardOpen(false)}
          onContinue={(cards) => {
            set('board', cards);
            setBoardOpen(false);
          }}
        />
      )}
    </>
  );
}
