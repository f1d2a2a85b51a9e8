import ar from './ar/translation';
import de from './de/translation';
import es from './es/translation';
import fr from './fr/translation';
import hi from './hi/translation';
import it from './it/translation';
import ja from './ja/translation';
import ko from './ko/translation';
import nl from './nl/translation';
import pl from './pl/translation';
import pt from './pt/translation';
import ru from './ru/translation';
import sv from './sv/translation';
import tr from './tr/translation';
import zh from './zh/translation';
import en, { type Translation } from './en/translation';
import type { LanguageCode } from './languages';

/** Every language's texts; English also fills any key another language lacks. */
export const RESOURCES: Record<LanguageCode, { translation: Translation }> = {
  en: { translation: en },
  ar: { translation: ar },
  zh: { translation: zh },
  nl: { translation: nl },
  fr: { translation: fr },
  de: { translation: de },
  hi: { translation: hi },
  it: { translation: it },
  ja: { translation: ja },
  ko: { translation: ko },
  pl: { translation: pl },
  pt: { translation: pt },
  ru: { translation: ru },
  es: { translation: es },
  sv: { translation: sv },
  tr: { translation: tr },
};
