import type { I18nStore } from "./I18nStore";
import { useRootStore } from "./RootStoreContext";

/** The language store; reading the language here makes an observer re-render on a change. */
export function useI18n(): I18nStore {
  const { i18n } = useRootStore();
  void i18n.currentLanguage;
  return i18n;
}
