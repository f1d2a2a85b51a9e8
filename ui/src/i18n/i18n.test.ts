import { describe, expect, it } from 'vitest';
import i18next from 'i18next';
import en from './en/translation';
import { chooseLanguage, setUpI18n } from './index';
import { initialLanguage, LANGUAGE_STORAGE_KEY, LANGUAGES, primarySubtag } from './languages';
import { RESOURCES } from './resources';

type Tree = { [k: string]: string | Tree };
function leaves(tree: Tree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [k, v] of Object.entries(tree)) {
    if (typeof v === 'string') out.set(prefix + k, v);
    else for (const [kk, vv] of leaves(v, `${prefix}${k}.`)) out.set(kk, vv);
  }
  return out;
}
const placeholders = (s: string) => [...s.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();
const english = leaves(en as Tree);

describe.each(LANGUAGES.map((l) => l.code))('language %s', (code) => {
  const resource = RESOURCES[code]?.translation as Tree | undefined;

  it('has a file with exactly the English keys, each a non-empty text with the same placeholders', () => {
    expect(resource).toBeDefined();
    const texts = leaves(resource!);
    expect([...texts.keys()].sort()).toEqual([...english.keys()].sort());
    for (const [key, text] of texts) {
      expect(text.trim(), key).not.toBe('');
      expect(placeholders(text), key).toEqual(placeholders(english.get(key)!));
    }
  });

  it.runIf(code !== 'en')('is translated, not a copy of the English texts', () => {
    const texts = leaves(resource!);
    for (const key of ['app.heightTooSmall', 'setup.title', 'setup.description', 'validation.header', 'validation.startingPot', 'errors.tryAgain', 'solution.save', 'solution.open', 'solution.discardConfirm', 'setup.compressedStorage', 'setup.compressedStorageHelp']) {
      expect(texts.get(key), key).not.toBe(english.get(key));
    }
  });
});

describe('language choice', () => {
  it.each([
    ['pt-BR', null, 'pt'], ['DE', null, 'de'], ['en-US', 'ar', 'ar'], [undefined, null, 'en'], ['', 'zh-Hans', 'zh'],
  ])('browser %s with stored %s starts in %s', (browser, stored, expected) => {
    expect(initialLanguage({ getItem: () => stored }, browser)).toBe(expected);
  });

  it('reads only the primary subtag', () => {
    expect([primarySubtag('zh_TW'), primarySubtag(' '), primarySubtag(null)]).toEqual(['zh', null, null]);
  });

  it('stores a chosen code, and "Auto" removes it and follows the browser', async () => {
    const instance = setUpI18n(i18next.createInstance(), { getItem: () => 'de' }, 'fr-CA');
    expect(instance.language).toBe('de');
    const store = new Map<string, string>();
    const storage = { setItem: (k: string, v: string) => store.set(k, v), removeItem: (k: string) => store.delete(k) };
    await chooseLanguage(instance, 'ar', storage, 'fr-CA');
    expect(store.get(LANGUAGE_STORAGE_KEY)).toBe('ar');
    expect(document.documentElement.dir).toBe('rtl');
    await chooseLanguage(instance, 'auto', storage, 'fr-CA');
    expect(store.has(LANGUAGE_STORAGE_KEY)).toBe(false);
    expect(instance.language).toBe('fr');
    expect(document.documentElement.dir).toBe('ltr');
    await chooseLanguage(instance, 'auto', storage, undefined);
    expect(instance.language).toBe('en');
  });

  it('falls back to English for a language without a translation', () => {
    const instance = setUpI18n(i18next.createInstance(), { getItem: () => 'fi' }, 'fi');
    expect(instance.t('setup.title')).toBe('Game Set-Up');
  });
});
