import { getCalendars, getLocales } from "expo-localization";

import type { DeviceLocales } from "@/stores/I18nStore";

export const deviceLocales: DeviceLocales = {
  languageCodes: () => getLocales().map((locale) => locale.languageCode ?? ""),
  details: () => ({ locales: getLocales(), calendars: getCalendars() }),
};
