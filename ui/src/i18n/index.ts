import { de_DE } from "./de_DE";
import { en_US, type TranslationTable } from "./en_US";
import { tr_TR } from "./tr_TR";

export type LanguageName = "de_DE" | "en_US" | "tr_TR";

/** In the order that decides between two matching device languages. */
export const LANGUAGE_NAMES: readonly LanguageName[] = ["de_DE", "en_US", "tr_TR"];

export const translations: Record<LanguageName, TranslationTable> = { de_DE, en_US, tr_TR };

export function isLanguageName(value: unknown): value is LanguageName {
  return typeof value === "string" && (LANGUAGE_NAMES as readonly string[]).includes(value);
}

export { de_DE, en_US, tr_TR, type TranslationTable };
