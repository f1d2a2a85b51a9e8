import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppDispatch, useAppSelector } from '../../app/hooks';
import { useService } from '../../app/serviceContext';
import { NodeKind, type GameNode, type NodeLockSpec, type PlayerActionNode } from '../../bridge/protocol';
import { cardText, isCardValue } from '../../cards/cards';
import { combosOfIsoHand, NUM_COMBOS } from '../../cards/hands';
import { formatRangeText, parseRangeText } from '../../cards/rangeText';
import { actionColors, actionText } from './actions';
import { browserActions } from './browserSlice';
import type { GridSelection } from './HandGrid';
import {
  balance, lockAt, lockEntries, nodePath, resolveLock, samePath, toFrequencies, wholeHands, withLocked, withoutLocked,
} from './nodeLocks';
import { latestDecisionIdx, selectActiveIdx, selectHistory, selectNodes } from './selectors';

/** The combinations of a node's player that are in its range there. */
function inRange(node: PlayerActionNode, c: number): boolean {
  return (node.canonicalRange?.[c]?.strategies?.length ?? 0) > 0;
}

/** The focus node, its line of play and the lock editor's work on it. */
export function useLockTarget() {
  const nodes = useAppSelector(selectNodes);
  const history = useAppSelector(selectHistory);
  const active = useAppSelector(selectActiveIdx);
  const index = latestDecisionIdx(nodes, active);
  const node = index < 0 ? null : (nodes[index] as PlayerActionNode);
  const path = useMemo(() => (index < 0 ? [] : nodePath(history, index)), [history, index]);
  const line = path.join(',');
  const edit = useAppSelector((s) => s.browser.lockEdit);
  const selection = edit.line === line ? edit.selection : [];
  const percent = edit.line === line ? edit.percent : null;
  return { node, path, line, selection, percent };
}

/** The grid's side of the editor: clicks and drags select the classes' combinations in range. */
export function useLockGridSelection(): GridSelection | undefined {
  const dispatch = useAppDispatch();
  const { node, line, selection } = useLockTarget();
  return useMemo(() => {
    if (!node) return undefined;
    const chosen = new Set(selection);
    const playable = (iso: number) => combosOfIsoHand(iso).filter((c) => inRange(node, c));
    return {
      selected(iso) {
        const cs = playable(iso);
        const n = cs.filter((c) => chosen.has(c)).length;
        return n === 0 ? 'none' : n === cs.length ? 'all' : 'some';
      },
      toggle(iso, add) {
        const cs = playable(iso);
        for (const c of cs) {
          if (add) chosen.add(c);
          else chosen.delete(c);
        }
        dispatch(browserActions.setLockSelection({ line, selection: [...chosen] }));
      },
    };
  }, [node, line, selection, dispatch]);
}

/** A lock's line of play in words, where the nodes on screen tell them; the steps otherwise. */
function lockLine(lock: NodeLockSpec, nodes: readonly GameNode[], history: readonly number[], t: ReturnType<typeof useTranslation>['t']): string {
  if (lock.path.length === 0) return t('locks.root');
  const known = lock.path.length <= history.length && samePath(history.slice(0, lock.path.length), lock.path);
  return lock.path.map((step, i) => {
    const node = known ? nodes[i] : undefined;
    if (node?.kind === NodeKind.PLAYER) return `${node.playerString} ${actionText(node.actions?.[step], t)}`;
    if (node?.kind === NodeKind.CHANCE && isCardValue(step)) return cardText(step);
    return String(step);
  }).join(' › ');
}

/**
 * The lock editor beside the grid: the selected hands as range text, a frequency per action
 * (the others follow so that they keep adding up to 100 %), apply and unlock, starting the
 * solve over, and every lock of the tree with a way to show its node.
 */
export function LockPanel() {
  const { t } = useTranslation();
  const dispatch = useAppDispatch();
  const service = useService();
  const { node, path, line, selection, percent: edited } = useLockTarget();
  const nodes = useAppSelector(selectNodes);
  const history = useAppSelector(selectHistory);
  const locks = useAppSelector((s) => s.solver.nodeLocks);
  const running = useAppSelector((s) => s.solver.solvingMetadata.running);
  const readOnly = useAppSelector((s) => s.solver.solutionFile.readOnly);
  const [busy, setBusy] = useState(false);
  const [text, setText] = useState('');
  const [textProblem, setTextProblem] = useState<string | null>(null);
  const lock = lockAt(locks, path);
  const locked = useMemo(() => resolveLock(lock), [lock]);
  const actions = node?.actions ?? [];
  const colors = useMemo(() => actionColors(actions), [actions]);

  // The selection as text, whenever it changes from the grid or the buttons, naming whole hands.
  const whole = useMemo(() => (node ? wholeHands(selection, (c) => inRange(node, c)) : []), [node, selection]);
  const selectionText = useMemo(() => {
    const w = new Array<number>(NUM_COMBOS).fill(0);
    for (const c of whole) w[c] = 1;
    return formatRangeText(w);
  }, [whole]);
  useEffect(() => {
    setText(selectionText);
    setTextProblem(null);
  }, [selectionText]);

  // Until the user sets them, the frequencies are what the selection plays now: its lock where
  // it has one, else its average strategy weighted by reach.
  const current = useMemo(() => {
    const sums = new Array<number>(actions.length).fill(0);
    let total = 0;
    for (const c of selection) {
      const hand = node?.canonicalRange?.[c];
      const f = locked.get(c) ?? hand?.strategies.map((s) => s.weight);
      if (!f) continue;
      const w = locked.has(c) ? 1 : Math.max(hand?.weight ?? 0, 0);
      f.forEach((x, a) => (sums[a] += w * x));
      total += w;
    }
    return sums.map((s) => (total > 0 ? (s / total) * 100 : 100 / Math.max(actions.length, 1)));
  }, [selection, node, locked, actions.length]);
  const percent = edited && edited.length === actions.length ? edited : current;
  const sum = percent.reduce((s, p) => s + p, 0);

  if (!node) return null;
  const lockedHere = [...locked.keys()].filter((c) => inRange(node, c)).length;
  const selectAll = () => {
    const all: number[] = [];
    for (let c = 0; c < NUM_COMBOS; c++) if (inRange(node, c)) all.push(c);
    dispatch(browserActions.setLockSelection({ line, selection: all }));
  };
  const readText = () => {
    const r = parseRangeText(text);
    if (!r.ok) {
      setTextProblem(t('locks.unreadable', { token: r.token }));
      return;
    }
    const chosen: number[] = [];
    r.weights.forEach((w, c) => {
      if (w > 0 && inRange(node, c)) chosen.push(c);
    });
    dispatch(browserActions.setLockSelection({ line, selection: chosen }));
    setTextProblem(null);
  };
  const setPercent = (a: number, v: number) => dispatch(browserActions.setLockPercent({ line, percent: balance(percent, a, v) }));
  const commit = async (next: Map<number, number[]>) => {
    setBusy(true);
    try {
      if (await service.setNodeLock(path, lockEntries(next))) {
        dispatch(browserActions.setLockSelection({ line, selection: [] }));
        dispatch(browserActions.setLockPercent({ line, percent: null }));
      }
    } finally {
      setBusy(false);
    }
  };
  const disabled = busy || readOnly;

  return (
    <section className="lock-panel" aria-label={t('locks.editor')}>
      <h3 className="lock-title">{t('locks.title', { player: node.playerString })}</h3>
      {readOnly && <p className="lock-note" role="note">{t('locks.browseOnly')}</p>}
      <label className="lock-field">
        <span>{t('locks.hands')}</span>
        <input
          type="text"
          dir="ltr"
          spellCheck={false}
          value={text}
          placeholder={t('locks.handsPlaceholder')}
          aria-invalid={textProblem !== null}
          aria-describedby="lock-hands-help"
          onChange={(e) => setText(e.target.value)}
          onBlur={() => text !== selectionText && readText()}
          onKeyDown={(e) => {
            if (e.key === 'Enter') readText();
          }}
        />
      </label>
      <p id="lock-hands-help" className={textProblem ? 'lock-problem' : 'lock-help'} role={textProblem ? 'alert' : undefined}>
        {textProblem ?? t('locks.handsHelp')}
      </p>
      <div className="lock-buttons">
        <button type="button" onClick={selectAll}>{t('locks.allHands')}</button>
        <button type="button" disabled={selection.length === 0} onClick={() => dispatch(browserActions.setLockSelection({ line, selection: [] }))}>
          {t('locks.clear')}
        </button>
        <span className="lock-count">{t('locks.selected', { count: selection.length })}</span>
      </div>
      <fieldset className="lock-frequencies" disabled={selection.length === 0}>
        <legend>{t('locks.frequencies')}</legend>
        {actions.map((a, i) => {
          const label = actionText(a, t);
          return (
            <div className="lock-action" key={i}>
              <span className="lock-chip" style={{ background: colors[i] }} aria-hidden="true" />
              <span className="lock-action-label">{label}</span>
              <input
                type="range"
                min={0}
                max={100}
                step={0.5}
                value={percent[i] ?? 0}
                aria-label={label}
                onChange={(e) => setPercent(i, Number(e.target.value))}
              />
              <input
                type="number"
                className="lock-percent"
                min={0}
                max={100}
                step={0.1}
                value={Math.round((percent[i] ?? 0) * 10) / 10}
                aria-label={`${label} %`}
                onChange={(e) => setPercent(i, Number(e.target.value))}
              />
              <span aria-hidden="true">%</span>
            </div>
          );
        })}
        <div className="lock-total">{t('locks.total', { total: `${Math.round(sum * 10) / 10} %` })}</div>
      </fieldset>
      <div className="lock-buttons">
        <button
          type="button"
          className="button-primary small"
          disabled={disabled || selection.length === 0}
          onClick={() => void commit(withLocked(locked, whole, toFrequencies(percent)))}
        >
          {t('locks.apply')}
        </button>
        <button type="button" disabled={disabled || selection.length === 0 || !selection.some((c) => locked.has(c))} onClick={() => void commit(withoutLocked(locked, whole))}>
          {t('locks.unlockSelection')}
        </button>
        <button type="button" disabled={disabled || !lock} onClick={() => void commit(new Map())}>
          {t('locks.unlockNode')}
        </button>
      </div>
      <p className="lock-help">{lockedHere > 0 ? t('locks.lockedHere', { count: lockedHere }) : t('locks.notLocked')}</p>
      <p className="lock-help">{t('locks.restricted')}</p>
      <button type="button" className="link-button lock-start-over" disabled={busy || running || readOnly} onClick={() => void service.resetSolverState()}>
        {t('locks.startOver')}
      </button>
      <h4 className="lock-list-title">{t('locks.allLocks')}</h4>
      {locks.length === 0 ? (
        <p className="lock-help">{t('locks.noLocks')}</p>
      ) : (
        <ul className="lock-list">
          {locks.map((l) => (
            <li key={l.path.join(',')} className={samePath(l.path, path) ? 'current' : undefined}>
              <bdi className="lock-line">{lockLine(l, nodes, history, t)}</bdi>
              <button type="button" className="link-button" onClick={() => void service.showLine(l.path)}>{t('locks.goTo')}</button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
