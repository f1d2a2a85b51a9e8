/** The interface languages in the selector's order: code and native name. */
export const LANGUAGES = [
  { code: 'en', name: 'English' },
  { code: 'ar', name: 'العربية' },
  { code: 'zh', name: '中文' },
  { code: 'nl', name: 'Nederlands' },
  { code: 'fr', name: 'Français' },
  { code: 'de', name: 'Deutsch' },
  { code: 'hi', name: 'हिन्दी' },
  { code: 'it', name: 'Italiano' },
  { code: 'ja', name: '日本語' },
  { code: 'ko', name: '한국어' },
  { code: 'pl', name: 'Polski' },
  { code: 'pt', name: 'Português' },
  { code: 'ru', name: 'Русский' },
  { code: 'es', name: 'Español' },
  { code: 'sv', name: 'Svenska' },
  { code: 'tr', name: 'Türkçe' },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]['code'];

/** The only setting the interface keeps between runs. */
export const LANGUAGE_STORAGE_KEY = 'i18nextLng';

const RTL = new Set(['ar']);

export function isRightToLeft(code: string): boolean {
  return RTL.has(code);
}

/** "pt-BR" → "pt"; empty or missing → null. */
export function primarySubtag(tag: string | null | undefined): string | null {
  const primary = (tag ?? '').split(/[-_]/)[0].trim().toLowerCase();
  return primary === '' ? null : primary;
}

/** The language to start with: the stored choice, else the browser's, else English. */
export function initialLanguage(storage: Pick<Storage, 'getItem'>, browserLanguage: string | undefined): string {
  return primarySubtag(storage.getItem(LANGUAGE_STORAGE_KEY)) ?? primarySubtag(browserLanguage) ?? 'en';
}
