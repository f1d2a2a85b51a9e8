import { useEffect, useRef, useState, type WheelEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { BetType, type Bet } from '../../bridge/protocol';
import { caretToEnd } from './NumberField';
import { numberText, readNumber } from './numberInput';

interface Props {
  id: string;
  label: string;
  bets: Bet[];
  onChange(bets: Bet[]): void;
  invalid?: boolean;
}

/** Sideways scrolling under the mouse wheel for a row that overflows. */
export function scrollSideways(e: WheelEvent<HTMLElement>) {
  const el = e.currentTarget;
  if (el.scrollWidth > el.clientWidth && e.deltaY !== 0) el.scrollLeft += e.deltaY;
}

/** One size: whole percent of the pot; empty, 0 or anything but digits is marked at once. */
function SizeInput({ label, value, onChange, inputRef }: {
  label: string; value: number; onChange(value: number): void; inputRef?: (el: HTMLInputElement | null) => void;
}) {
  const [text, setText] = useState(numberText(value));
  useEffect(() => {
    setText((shown) => (Object.is(readNumber('integer', shown), value) ? shown : numberText(value)));
  }, [value]);
  const bad = !(readNumber('integer', text) > 0);
  return (
    <input
      ref={inputRef}
      type="text"
      inputMode="numeric"
      autoComplete="off"
      aria-label={label}
      aria-invalid={bad || undefined}
      className={bad ? 'invalid' : undefined}
      value={text}
      onFocus={caretToEnd}
      onChange={(e) => {
        setText(e.target.value);
        const next = readNumber('integer', e.target.value);
        if (!Object.is(next, value)) onChange(next);
      }}
    />
  );
}

/**
 * One row of bet or raise sizes: a whole-number field per size, each removable, and an
 * add button, which adds an empty size and puts the caret in it.
 */
export function BetRow({ id, label, bets, onChange, invalid }: Props) {
  const { t } = useTranslation();
  const list = useRef<HTMLDivElement>(null);
  const inputs = useRef<(HTMLInputElement | null)[]>([]);
  const focusNew = useRef(false);

  useEffect(() => {
    if (!focusNew.current) return;
    focusNew.current = false;
    inputs.current[bets.length - 1]?.focus();
    list.current?.scrollTo?.({ left: list.current.scrollWidth, behavior: 'smooth' });
  }, [bets.length]);

  const add = () => {
    focusNew.current = true;
    onChange([...bets, { value: Number.NaN, betType: BetType.PERCENT }]);
  };

  return (
    <div className="bet-row" role="group" aria-labelledby={`${id}-label`}>
      <span id={`${id}-label`} className={`bet-row-label${invalid ? ' invalid' : ''}`}>{label}</span>
      <div className="bet-row-list" ref={list} onWheel={scrollSideways}>
        {bets.map((bet, i) => (
          <span className="bet-entry" key={i}>
            <SizeInput
              label={`${label} ${i + 1}`}
              value={bet.value}
              inputRef={(el) => (inputs.current[i] = el)}
              onChange={(value) => onChange(bets.map((b, j) => (j === i ? { ...b, value } : b)))}
            />
            <button
              type="button"
              className="bet-remove"
              aria-label={t('setup.removeSize', { value: numberText(bet.value) || '—' })}
              onClick={() => onChange(bets.filter((_, j) => j !== i))}
            >
              ×
            </button>
          </span>
        ))}
        <button type="button" className="bet-add" aria-label={`${label}: ${t('setup.addSize')}`} onClick={add}>+</button>
      </div>
    </div>
  );
}
