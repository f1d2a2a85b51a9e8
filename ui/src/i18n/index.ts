import i18next, { type i18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import type en from './en/translation';
import { initialLanguage, isRightToLeft, LANGUAGE_STORAGE_KEY, primarySubtag } from './languages';
import { RESOURCES } from './resources';

declare module 'i18next' {
  interface CustomTypeOptions {
    defaultNS: 'translation';
    resources: { translation: typeof en };
  }
}

function applyDirection(lng: string) {
  if (typeof document === 'undefined') return;
  document.documentElement.lang = lng;
  document.documentElement.dir = isRightToLeft(lng) ? 'rtl' : 'ltr';
}

/**
 * Starts i18next with the stored or browser language (primary subtag only) and
 * English as fallback, and keeps the document's lang and direction in step.
 */
export function setUpI18n(
  instance: i18n = i18next,
  storage: Pick<Storage, 'getItem'> = window.localStorage,
  browserLanguage: string | undefined = navigator.language,
): i18n {
  instance.on('languageChanged', applyDirection);
  void instance.use(initReactI18next).init({
    resources: RESOURCES,
    lng: initialLanguage(storage, browserLanguage),
    fallbackLng: 'en',
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
  });
  applyDirection(instance.language);
  return instance;
}

/**
 * Switches language. A code stores it under "i18nextLng"; "auto" removes the key and
 * follows the browser's language ("en" when it has none).
 */
export async function chooseLanguage(
  instance: i18n,
  choice: string,
  storage: Pick<Storage, 'setItem' | 'removeItem'> = window.localStorage,
  browserLanguage: string | undefined = navigator.language,
): Promise<void> {
  if (choice === 'auto') {
    storage.removeItem(LANGUAGE_STORAGE_KEY);
    await instance.changeLanguage(primarySubtag(browserLanguage) ?? 'en');
  } else {
    storage.setItem(LANGUAGE_STORAGE_KEY, choice);
    await instance.changeLanguage(choice);
  }
}
