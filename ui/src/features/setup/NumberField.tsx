import { useEffect, useState, type FocusEvent } from 'react';
import { typeIntoField, type NumberKind } from './numberInput';

interface Props {
  id: string;
  label: string;
  kind: NumberKind;
  value: number;
  onChange(value: number): void;
  invalid?: boolean;
  className?: string;
}

/** Puts the caret at the end of the text shortly after focus. */
export function caretToEnd(e: FocusEvent<HTMLInputElement>) {
  const el = e.currentTarget;
  setTimeout(() => el.setSelectionRange(el.value.length, el.value.length), 50);
}

/** A labelled number field that follows the menu's typing rules. */
export function NumberField({ id, label, kind, value, onChange, invalid, className }: Props) {
  const [text, setText] = useState(String(value));

  // Follow values set from outside (Clear, a spot from the host, reopening the menu).
  useEffect(() => {
    setText((shown) => (kind === 'decimal' && shown !== '' && Number.parseFloat(shown) === value ? shown : String(value)));
  }, [value, kind]);

  return (
    <div className={`number-field${className ? ` ${className}` : ''}`}>
      <label htmlFor={id} className={invalid ? 'invalid' : undefined}>{label}</label>
      <input
        id={id}
        type="text"
        inputMode={kind === 'integer' ? 'numeric' : 'decimal'}
        autoComplete="off"
        value={text}
        aria-invalid={invalid || undefined}
        onFocus={caretToEnd}
        onChange={(e) => {
          const next = typeIntoField(kind, { text, value }, e.target.value);
          setText(next.text);
          if (next.value !== value) onChange(next.value);
        }}
      />
    </div>
  );
}
