// Dates and times in the form of the current language ("de_DE" formats as de-DE).
import { languageTag } from "@/i18n/pageLanguage";

/** A service date in the language's short date form; a text that is no date stays as it is. */
export function formatShortDate(text: string, language: string): string {
  const time = Date.parse(text);
  if (Number.isNaN(time)) return text;
  return new Intl.DateTimeFormat(languageTag(language), { dateStyle: "short" }).format(time);
}

/** A time of day in the language's short time form. */
export function formatTime(date: Date, language: string): string {
  return new Intl.DateTimeFormat(languageTag(language), { timeStyle: "short" }).format(date);
}
