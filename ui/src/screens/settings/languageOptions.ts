import { LANGUAGE_NAMES, translations } from "@/i18n";

import type { SelectOption } from "@/components/SelectSheet";

/** One option per table, named in its own language and sorted by that name. */
export function languageOptions(): SelectOption[] {
  return LANGUAGE_NAMES.map((code) => ({
    key: code,
    label: translations[code].language.name,
  })).sort((a, b) => a.label.localeCompare(b.label));
}
