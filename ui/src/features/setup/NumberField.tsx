import { useEffect, useId, useState, type FocusEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { numberText, readNumber, type NumberKind } from './numberInput';

interface Props {
  id: string;
  label: string;
  kind: NumberKind;
  /** The stored value; NaN while the text means no number. */
  value: number;
  onChange(value: number): void;
  /** The menu's last check found this input invalid. */
  invalid?: boolean;
  /** A short line under the field (what 0 means, the unit). */
  hint?: string;
  className?: string;
}

/** Puts the caret at the end of the text shortly after focus. */
export function caretToEnd(e: FocusEvent<HTMLInputElement>) {
  const el = e.currentTarget;
  setTimeout(() => el.setSelectionRange(el.value.length, el.value.length), 50);
}

/**
 * A labelled number field. It shows what was typed; text that is not a number of its
 * kind stores NaN and is marked at once, with a line saying what the field takes.
 */
export function NumberField({ id, label, kind, value, onChange, invalid, hint, className }: Props) {
  const { t } = useTranslation();
  const [text, setText] = useState(numberText(value));
  const noteId = useId();

  // Follow values set from outside (Clear, a spot from the host, reopening the menu);
  // text that already means the value (such as "0." for 0) stays as typed.
  useEffect(() => {
    setText((shown) => (Object.is(readNumber(kind, shown), value) ? shown : numberText(value)));
  }, [value, kind]);

  const unreadable = Number.isNaN(readNumber(kind, text));
  const note = unreadable ? (kind === 'integer' ? t('setup.needWholeNumber') : t('setup.needNumber')) : hint;
  return (
    <div className={`number-field${className ? ` ${className}` : ''}`}>
      <label htmlFor={id} className={invalid || unreadable ? 'invalid' : undefined}>{label}</label>
      <input
        id={id}
        type="text"
        inputMode={kind === 'integer' ? 'numeric' : 'decimal'}
        autoComplete="off"
        value={text}
        aria-invalid={invalid || unreadable || undefined}
        aria-describedby={note ? noteId : undefined}
        onFocus={caretToEnd}
        onChange={(e) => {
          setText(e.target.value);
          const next = readNumber(kind, e.target.value);
          if (!Object.is(next, value)) onChange(next);
        }}
      />
      {note && <span id={noteId} className={`field-note${unreadable ? ' invalid' : ''}`}>{note}</span>}
    </div>
  );
}
