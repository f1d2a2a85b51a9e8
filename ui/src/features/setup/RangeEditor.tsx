import { memo, useCallback, useEffect, useRef, useState, type KeyboardEvent, type TouchEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { cardText } from '../../cards/cards';
import { CANONICAL_LIST, combosOfIsoHand, ISO_HANDS, isoHandAtCell, isoHandWeight, NUM_COMBOS } from '../../cards/hands';
import { formatRangeText, parseRangeText } from '../../cards/rangeText';
import { useFocusTrap } from '../../components/focusTrap';
import { PlayingCard } from '../../components/PlayingCard';
import { paintHand, percentRange, strokeMode, toggleCombo, type PaintMode } from './rangeEditing';

interface Props {
  /** Title naming the player whose range this is. */
  title: string;
  initial: readonly number[];
  narrow: boolean;
  onContinue(weights: number[]): void;
  onClose(): void;
}

const pct = (w: number) => `${Math.round(w * 100)}%`;

const GridCell = memo(function GridCell({ hand, weight, selected }: { hand: number; weight: number; selected: boolean }) {
  const info = ISO_HANDS[hand];
  return (
    <div
      role="gridcell"
      aria-label={`${info.name} ${pct(weight)}`}
      aria-selected={selected}
      tabIndex={selected ? 0 : -1}
      data-hand={hand}
      className={`range-cell range-cell-${info.kind}${selected ? ' selected' : ''}`}
    >
      <span className="range-cell-fill" style={{ height: `${weight * 100}%` }} />
      <span className="range-cell-name">{info.name}</span>
      <span className="range-cell-weight">{pct(weight)}</span>
    </div>
  );
});

/**
 * The range editor: paint starting hands on the 13 × 13 grid, pick the top of the
 * ranking with the percentage slider, fine-tune single combinations, or paste and
 * copy the range as text. Works on a copy; "Continue" hands it back.
 */
export function RangeEditor({ title, initial, narrow, onContinue, onClose }: Props) {
  const { t } = useTranslation();
  const [weights, setWeights] = useState<number[]>(() => (initial.length === NUM_COMBOS ? [...initial] : new Array(NUM_COMBOS).fill(0)));
  const [brushPercent, setBrushPercent] = useState(100);
  const [selected, setSelected] = useState(0);
  const [ends, setEnds] = useState<[number, number]>([0, 100]);
  const [text, setText] = useState('');
  const [textMessage, setTextMessage] = useState<{ error: boolean; text: string } | null>(null);
  const stroke = useRef<{ mode: PaintMode; painted: Set<number> } | null>(null);
  const brush = brushPercent / 100;
  const dialog = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const firstCell = useRef<HTMLElement | null>(null);
  useFocusTrap(true, [dialog], firstCell);

  const endStroke = useCallback(() => {
    stroke.current = null;
  }, []);
  useEffect(() => {
    window.addEventListener('mouseup', endStroke);
    window.addEventListener('touchend', endStroke);
    return () => {
      window.removeEventListener('mouseup', endStroke);
      window.removeEventListener('touchend', endStroke);
    };
  }, [endStroke]);

  const startStroke = (hand: number) => {
    const mode = strokeMode(weights, hand, brush);
    stroke.current = { mode, painted: new Set([hand]) };
    setSelected(hand);
    setWeights(paintHand(weights, hand, mode, brush));
  };
  const continueStroke = (hand: number) => {
    const s = stroke.current;
    if (!s || s.painted.has(hand)) return;
    s.painted.add(hand);
    setWeights((w) => paintHand(w, hand, s.mode, brush));
  };
  const handAt = (target: EventTarget | null): number | null => {
    const el = (target as HTMLElement | null)?.closest?.('[data-hand]');
    return el ? Number(el.getAttribute('data-hand')) : null;
  };
  /** Arrow keys, Home and End move between cells (and select the hand); Space or Enter paints the cell. */
  const onGridKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const hand = handAt(e.target);
    if (hand === null) return;
    let row = 0;
    let col = 0;
    for (let r = 0; r < 13; r++) for (let c = 0; c < 13; c++) if (isoHandAtCell(r, c) === hand) [row, col] = [r, c];
    const moves: Record<string, [number, number]> = {
      ArrowUp: [row - 1, col], ArrowDown: [row + 1, col], ArrowLeft: [row, col - 1], ArrowRight: [row, col + 1], Home: [row, 0], End: [row, 12],
    };
    const to = moves[e.key];
    if (to) {
      e.preventDefault();
      const next = isoHandAtCell(Math.min(Math.max(to[0], 0), 12), Math.min(Math.max(to[1], 0), 12));
      setSelected(next);
      gridRef.current?.querySelector<HTMLElement>(`[data-hand="${next}"]`)?.focus();
    } else if (e.key === ' ' || e.key === 'Enter') {
      e.preventDefault();
      startStroke(hand);
      endStroke();
    }
  };
  const onTouchMove = (e: TouchEvent) => {
    const touch = e.touches[0];
    const hand = handAt(document.elementFromPoint(touch.clientX, touch.clientY));
    if (hand !== null) continueStroke(hand);
  };

  /** The thumbs cannot cross: the left one stays at least 1 below the right one. */
  const onEnds = (which: 'lo' | 'hi', value: number) => {
    const next: [number, number] = which === 'lo' ? [Math.min(value, ends[1] - 1), ends[1]] : [ends[0], Math.max(value, ends[0] + 1)];
    setEnds(next);
    const { weights: w, selected: s } = percentRange(next[0] / 100, next[1] / 100, brush);
    setWeights(w);
    if (s !== undefined) setSelected(s);
  };

  const applyText = (source: string = text) => {
    const result = parseRangeText(source);
    if (!result.ok) {
      setTextMessage({ error: true, text: t(`setup.rangeTextProblem.${result.problem}`, { token: result.token }) });
      return;
    }
    setWeights(result.weights);
    setTextMessage(null);
  };
  const pasteText = async () => {
    let pasted: string;
    try {
      pasted = await navigator.clipboard.readText();
    } catch {
      return;
    }
    setText(pasted);
    applyText(pasted);
  };
  const copyText = async () => {
    const out = formatRangeText(weights);
    setText(out);
    try {
      await navigator.clipboard.writeText(out);
      setTextMessage({ error: false, text: t('setup.rangeCopied') });
    } catch {
      setTextMessage(null);
    }
  };

  const rows = [];
  for (let r = 0; r < 13; r++) {
    const cells = [];
    for (let c = 0; c < 13; c++) {
      const hand = isoHandAtCell(r, c);
      cells.push(<GridCell key={hand} hand={hand} weight={isoHandWeight(weights, hand)} selected={hand === selected} />);
    }
    rows.push(<div role="row" className="range-row" key={r}>{cells}</div>);
  }
  const combos = combosOfIsoHand(selected);
  const slots = 12;

  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => e.target === e.currentTarget && onClose()}
      onKeyDown={(e) => e.key === 'Escape' && onClose()}
    >
      <div className={`modal range-editor${narrow ? ' narrow' : ''}`} role="dialog" aria-modal="true" aria-label={title} onMouseLeave={endStroke} ref={dialog}>
        <div className="modal-head">
          <h2>{title}</h2>
          <button type="button" className="icon-button" aria-label={t('rangeEditor.close')} onClick={onClose}>×</button>
        </div>
        <div className="range-editor-body">
          <div className="range-editor-left" dir="ltr">
            <div
              className="range-grid"
              role="grid"
              aria-label={t('rangeEditor.grid')}
              ref={(el) => {
                gridRef.current = el;
                firstCell.current = el?.querySelector<HTMLElement>('[tabindex="0"]') ?? null;
              }}
              onKeyDown={onGridKeyDown}
              onMouseDown={(e) => {
                const hand = handAt(e.target);
                if (hand !== null && e.button === 0) {
                  e.preventDefault();
                  startStroke(hand);
                }
              }}
              onMouseOver={(e) => {
                const hand = handAt(e.target);
                if (hand !== null) continueStroke(hand);
              }}
              onTouchStart={(e) => {
                const hand = handAt(e.target);
                if (hand !== null) startStroke(hand);
              }}
              onTouchMove={onTouchMove}
            >
              {rows}
            </div>
            <div className="percent-slider">
              <span className="percent-value">{ends[0]}%</span>
              <div className="two-thumb">
                <div className="two-thumb-track" />
                <div className="two-thumb-span" style={{ insetInlineStart: `${ends[0]}%`, width: `${ends[1] - ends[0]}%` }} />
                <input type="range" min={0} max={100} step={1} value={ends[0]} aria-label={t('rangeEditor.percentFrom')} onChange={(e) => onEnds('lo', Number(e.target.value))} />
                <input type="range" min={0} max={100} step={1} value={ends[1]} aria-label={t('rangeEditor.percentTo')} onChange={(e) => onEnds('hi', Number(e.target.value))} />
              </div>
              <span className="percent-value">{ends[1]}%</span>
            </div>
          </div>
          <div className="range-editor-right">
            <div dir="ltr" className={`combo-panel${narrow ? ' combo-panel-narrow' : ''}`} role="group" aria-label={t('rangeEditor.combos', { hand: ISO_HANDS[selected].name })}>
              {Array.from({ length: slots }, (_, k) => {
                const c = combos[k];
                if (c === undefined) return <span key={k} className="combo-cell combo-empty" />;
                const [a, b] = CANONICAL_LIST[c];
                return (
                  <button
                    key={k}
                    type="button"
                    className="combo-cell"
                    aria-label={`${cardText(a)}${cardText(b)} ${pct(weights[c])}`}
                    onClick={() => setWeights(toggleCombo(weights, c, brush))}
                  >
                    <span className="combo-fill" style={{ height: `${weights[c] * 100}%` }} />
                    <span className="combo-cards"><PlayingCard card={a} size="small" /><PlayingCard card={b} size="small" /></span>
                    <span className="combo-weight">{pct(weights[c])}</span>
                  </button>
                );
              })}
            </div>
            <div className="weight-slider">
              <label htmlFor="brush-weight">{t('rangeEditor.weight')}</label>
              <input id="brush-weight" type="range" min={0} max={100} step={1} value={brushPercent} onChange={(e) => setBrushPercent(Number(e.target.value))} />
              <span className="percent-value">{brushPercent}%</span>
            </div>
            <div className="range-text-tools">
              <label htmlFor="range-text">{t('setup.rangeTextLabel')}</label>
              <textarea
                id="range-text"
                dir="ltr"
                rows={3}
                spellCheck={false}
                placeholder={t('setup.rangeTextHint')}
                value={text}
                onChange={(e) => setText(e.target.value)}
              />
              <div className="range-text-buttons">
                <button type="button" className="button-secondary small" onClick={() => void pasteText()}>{t('setup.pasteRange')}</button>
                <button type="button" className="button-secondary small" onClick={() => applyText()}>{t('setup.applyRangeText')}</button>
                <button type="button" className="button-secondary small" onClick={() => void copyText()}>{t('setup.copyRange')}</button>
              </div>
              {textMessage && (
                <p className={textMessage.error ? 'range-text-error' : 'range-text-note'} role={textMessage.error ? 'alert' : 'status'}>
                  {textMessage.text}
                </p>
              )}
            </div>
            <div className="range-editor-buttons">
              <button type="button" className="button-secondary" onClick={() => setWeights(new Array(NUM_COMBOS).fill(0))}>{t('rangeEditor.clear')}</button>
              <button type="button" className="button-primary" onClick={() => onContinue(weights)}>{t('rangeEditor.continue')}</button>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
