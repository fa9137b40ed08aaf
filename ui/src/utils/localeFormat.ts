// Dates and times in the form of the current language ("de_DE" formats as de-DE).
import { languageTag } from "@/i18n/pageLanguage";

import { readDateTime } from "./dateTexts";

/** A service date in the language's short date form; null for a text that is no date. */
export function formatShortDate(text: string, language: string): string | null {
  const time = readDateTime(text);
  if (time === null) return null;
  return new Intl.DateTimeFormat(languageTag(language), { dateStyle: "short" }).format(time);
}

/** A time of day in the language's short time form. */
export function formatTime(date: Date, language: string): string {
  return new Intl.DateTimeFormat(languageTag(language), { timeStyle: "short" }).format(date);
}
