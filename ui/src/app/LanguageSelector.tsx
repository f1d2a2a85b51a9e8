import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { chooseLanguage } from '../i18n';
import { LANGUAGES } from '../i18n/languages';

/** Globe and current language; the list starts with "Auto". Closes on any press outside. */
export function LanguageSelector() {
  const { t, i18n } = useTranslation();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const current = LANGUAGES.find((l) => l.code === i18n.resolvedLanguage) ?? LANGUAGES[0];

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);

  const choose = (code: string) => {
    setOpen(false);
    void chooseLanguage(i18n, code);
  };

  return (
    <div className="language-selector" ref={root}>
      <button
        type="button"
        className="title-bar-button language-button"
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={`${t('app.language')}: ${current.name}`}
        onClick={() => setOpen(!open)}
      >
        <svg viewBox="0 0 24 24" width="14" height="14" aria-hidden="true">
          <circle cx="12" cy="12" r="10" fill="none" stroke="currentColor" strokeWidth="2" />
          <path d="M2 12h20M12 2c3 3 4 6.5 4 10s-1 7-4 10c-3-3-4-6.5-4-10s1-7 4-10z" fill="none" stroke="currentColor" strokeWidth="2" />
        </svg>
        <span>{current.name}</span>
      </button>
      {open && (
        <ul className="language-list" role="listbox" aria-label={t('app.language')}>
          <li role="option" aria-selected={false} tabIndex={0} onClick={() => choose('auto')} onKeyDown={(e) => e.key === 'Enter' && choose('auto')}>
            {t('app.auto')}
          </li>
          {LANGUAGES.map((l) => (
            <li
              key={l.code}
              role="option"
              lang={l.code}
              aria-selected={l.code === current.code}
              tabIndex={0}
              onClick={() => choose(l.code)}
              onKeyDown={(e) => e.key === 'Enter' && choose(l.code)}
            >
              {l.name}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
