import { useRef, type WheelEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { BetType, type Bet } from '../../bridge/protocol';
import { caretToEnd } from './NumberField';
import { typeIntoField } from './numberInput';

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

/** One row of bet or raise sizes: a whole-number field per size, each removable, and an add button. */
export function BetRow({ id, label, bets, onChange, invalid }: Props) {
  const { t } = useTranslation();
  const list = useRef<HTMLDivElement>(null);

  const add = () => {
    onChange([...bets, { value: 0, betType: BetType.PERCENT }]);
    setTimeout(() => list.current?.scrollTo({ left: list.current.scrollWidth, behavior: 'smooth' }), 0);
  };

  return (
    <div className="bet-row" role="group" aria-labelledby={`${id}-label`}>
      <span id={`${id}-label`} className={`bet-row-label${invalid ? ' invalid' : ''}`}>{label}</span>
      <div className="bet-row-list" ref={list} onWheel={scrollSideways}>
        {bets.map((bet, i) => (
          <span className="bet-entry" key={i}>
            <input
              type="text"
              inputMode="numeric"
              autoComplete="off"
              aria-label={`${label} ${i + 1}`}
              value={String(bet.value)}
              onFocus={caretToEnd}
              onChange={(e) => {
                const next = typeIntoField('integer', { text: String(bet.value), value: bet.value }, e.target.value);
                if (next.value === bet.value) return;
                onChange(bets.map((b, j) => (j === i ? { ...b, value: next.value } : b)));
              }}
            />
            <button
              type="button"
              className="bet-remove"
              aria-label={t('setup.removeSize', { value: bet.value })}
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
