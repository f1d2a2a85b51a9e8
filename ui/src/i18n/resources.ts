import en, { type Translation } from './en/translation';
import type { LanguageCode } from './languages';

/** Every language's texts; English also fills any key another language lacks. */
export const RESOURCES: Partial<Record<LanguageCode, { translation: Translation }>> = {
  en: { translation: en },
};
