import { autorun } from "mobx";

/** A table's name as a language tag: "tr_TR" is "tr-TR". */
export function languageTag(table: string): string {
  return table.replace("_", "-");
}

/**
 * Keeps the page's `lang` on the current language from now on, so that text the page
 * shows in capitals follows that language's casing ("Gizlilik" is "GİZLİLİK" in
 * Turkish). Gives back the function that stops it.
 */
export function keepPageLanguage(store: { readonly currentLanguage: string }): () => void {
  if (typeof document === "undefined") return () => undefined;
  return autorun(() => {
    document.documentElement.lang = languageTag(store.currentLanguage);
  });
}
