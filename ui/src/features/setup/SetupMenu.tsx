import { useEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import type { Layout } from '../../app/layout';
import { useService } from '../../app/serviceContext';
import { STREETS, type Bet, type BetListKey, type PlayerPrefix } from '../../bridge/protocol';
import { cardText } from '../../cards/cards';
import { formatRangeSummary } from '../../cards/rangeText';
import { useFocusTrap } from '../../components/focusTrap';
import { EmptyCard, PlayingCard } from '../../components/PlayingCard';
import { OpenSolutionButton } from '../solution/SolutionButtons';
import { scrollSideways, BetRow } from './BetRow';
import { BoardSelector } from './BoardSelector';
import { MemoryIndicator } from './MemoryIndicator';
import { NumberField } from './NumberField';
import { RangeEditor } from './RangeEditor';
import { RangeGridIcon } from './RangeGridIcon';
import { StorageSwitch } from './StorageSwitch';
import { setupActions } from './setupSlice';
import { defaultSpot, rakeCapFromMaxRake, transformPostFlopStartingParams, type Spot } from './spot';
import { allValidFlags, validationAlertText, validationMessages, validityFlags } from './validation';
import './setup.css';

interface Props {
  open: boolean;
  layout: Exclude<Layout, 'notice'>;
  spot: Spot;
  setSpot(update: (spot: Spot) => Spot): void;
  /** `built`: a tree was just built or opened, so the keyboard goes to the main button. */
  onClose(built?: boolean): void;
  onCopyOtherBets(): void;
  /** Regions outside the menu that stay reachable by Tab while it is open (the title bar). */
  alsoReachable?: readonly RefObject<HTMLElement | null>[];
}

/** Identifies the payload an estimate was made for: a change of any of it makes the estimate stale. */
export function estimateKey(spot: Spot): string {
  return JSON.stringify(transformPostFlopStartingParams(spot));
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

/**
 * What the rake fields mean together: the most rake per pot the player entered and the
 * pot it caps (the cap the host is given), or that there is no cap or no rake.
 */
function RakeHint({ rake, maxRake }: { rake: number; maxRake: number }) {
  const { t, i18n } = useTranslation();
  const number = (v: number) => new Intl.NumberFormat(i18n.resolvedLanguage, { maximumFractionDigits: 2 }).format(v);
  if (!(rake > 0)) return <p className="rake-hint">{t('setup.rakeOff')}</p>;
  const pot = rakeCapFromMaxRake(rake, maxRake);
  if (pot === 0) return <p className="rake-hint">{t('setup.rakeNoCap', { rake: number(rake) })}</p>;
  // The host takes a whole-chip pot cap: say what the rake then comes to.
  return <p className="rake-hint">{t('setup.rakeCapped', { amount: number((rake / 100) * pot), rake: number(rake), pot: number(pot) })}</p>;
}

/**
 * The set-up menu: a drawer over the solution browser where the user describes the
 * spot, checks it, estimates its memory and builds or solves it.
 */
export function SetupMenu({ open, layout, spot, setSpot, onClose, onCopyOtherBets, alsoReachable = [] }: Props) {
  const { t } = useTranslation();
  const service = useService();
  const dispatch = useAppDispatch();
  const firstRunComplete = useAppSelector((s) => s.solver.solvingMetadata.firstRunComplete);
  const estimate = useAppSelector((s) => s.setup.estimate);
  // Once the user has asked for a check, the marks follow every edit: a fixed input loses its mark at once.
  const [checked, setChecked] = useState(false);
  const flags = useMemo(() => (checked ? validityFlags(spot) : allValidFlags()), [checked, spot]);
  const key = useMemo(() => estimateKey(spot), [spot]);
  const [totalMemory, setTotalMemory] = useState(0);
  const [estimating, setEstimating] = useState(false);
  const [rangeEditor, setRangeEditor] = useState<PlayerPrefix | null>(null);
  const [boardOpen, setBoardOpen] = useState(false);
  const estimateRun = useRef(0);
  const drawer = useRef<HTMLElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const editorOpen = rangeEditor !== null || boardOpen;
  const regions = useMemo(() => [drawer, ...alsoReachable], [alsoReachable]);
  // The menu takes the keyboard at its title: its first control (the storage switch) would
  // open its help over the fields.
  useFocusTrap(open && !editorOpen, regions, heading);

  // Asked again each time the menu opens: an early question may have found no answer yet.
  useEffect(() => {
    if (open) void service.getSystemMemory().then(setTotalMemory);
  }, [service, open]);

  const set = <K extends keyof Spot>(key: K, value: Spot[K]) => setSpot((s) => ({ ...s, [key]: value }));

  /** Marks the invalid inputs; shows every failing rule and answers false when any fails. */
  const validate = (): boolean => {
    setChecked(true);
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
      if (run === estimateRun.current) dispatch(setupActions.estimated({ bytes, key }));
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
    if (!(await service.mayDiscardSolve('build'))) return;
    const bytes = solve ? await service.buildAndSolvePostFlopTree(spot) : await service.buildPostFlopTree(spot);
    if (bytes !== 0) onClose(true);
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
      <aside
        ref={drawer}
        className={`setup-drawer${open ? ' open' : ''}${narrow ? ' narrow' : ''}`}
        aria-label={t('setup.title')}
        aria-hidden={!open}
        inert={!open}
        onKeyDown={(e) => {
          if (e.key === 'Escape' && firstRunComplete && !editorOpen) {
            e.stopPropagation();
            close();
          }
        }}
      >
        <div className="drawer-head">
          <div>
            <h2 ref={heading} tabIndex={-1}>{t('setup.title')}</h2>
            <p className="drawer-description">{t('setup.description')}</p>
          </div>
          <StorageSwitch checked={spot.compressedStorage} onChange={(on) => set('compressedStorage', on)} />
          <MemoryIndicator
            estimateBytes={estimate?.bytes ?? null}
            stale={estimate !== null && estimate.key !== key}
            totalBytes={totalMemory}
            busy={estimating}
            onEstimate={() => void runEstimate()}
            onCancel={cancelEstimate}
          />
          {firstRunComplete && (
            <button type="button" className="icon-button drawer-close" aria-label={t('setup.closeMenu')} onClick={close}>×</button>
          )}
        </div>
        <div className="drawer-body">
          <div className="setup-row">
            <Section
              title={t('setup.basic')}
              invalid={!(flags.startingPot && flags.effectiveStack && flags.rake && flags.rakeCap)}
              onClear={() => setSpot((s) => {
                const d = defaultSpot();
                return { ...s, startingPot: d.startingPot, effectiveStack: d.effectiveStack, rake: d.rake, rakeCap: d.rakeCap };
              })}
            >
              <div className="field-grid">
                <NumberField id="startingPot" label={t('setup.startingPot')} kind="integer" value={spot.startingPot} invalid={!flags.startingPot} onChange={(v) => set('startingPot', v)} />
                <NumberField id="effectiveStack" label={t('setup.smallestStack')} kind="integer" value={spot.effectiveStack} invalid={!flags.effectiveStack} onChange={(v) => set('effectiveStack', v)} />
                <NumberField id="rake" label={t('setup.rake')} kind="integer" value={spot.rake} invalid={!flags.rake} onChange={(v) => set('rake', v)} />
                <NumberField id="rakeCap" label={t('setup.rakeCap')} kind="decimal" value={spot.rakeCap} invalid={!flags.rakeCap} onChange={(v) => set('rakeCap', v)} />
              </div>
              <RakeHint rake={spot.rake} maxRake={spot.rakeCap} />
            </Section>
            <Section
              title={t('setup.advanced')}
              invalid={!(flags.allInThreshold && flags.mergingThreshold && flags.maxNumberOfActions && flags.targetExploitability)}
              onClear={() => setSpot((s) => {
                const d = defaultSpot();
                return {
                  ...s,
                  allInThreshold: d.allInThreshold,
                  mergingThreshold: d.mergingThreshold,
                  maxNumberOfActions: d.maxNumberOfActions,
                  targetExploitability: d.targetExploitability,
                };
              })}
            >
              <div className="field-grid">
                <NumberField id="allInThreshold" label={t('setup.allInThreshold')} kind="integer" value={spot.allInThreshold} invalid={!flags.allInThreshold} onChange={(v) => set('allInThreshold', v)} />
                <NumberField id="mergingThreshold" label={t('setup.mergingThreshold')} kind="integer" value={spot.mergingThreshold} invalid={!flags.mergingThreshold} onChange={(v) => set('mergingThreshold', v)} />
                <NumberField id="maxNumberOfActions" label={t('setup.maxActions')} kind="integer" value={spot.maxNumberOfActions} invalid={!flags.maxNumberOfActions} hint={t('setup.maxActionsHint')} onChange={(v) => set('maxNumberOfActions', v)} />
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
          <OpenSolutionButton onOpened={() => onClose(true)} />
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
