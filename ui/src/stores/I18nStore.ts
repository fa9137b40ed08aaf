import countries from "i18n-iso-countries/index";
import countriesDe from "i18n-iso-countries/langs/de.json";
import countriesEn from "i18n-iso-countries/langs/en.json";
import countriesTr from "i18n-iso-countries/langs/tr.json";
import { I18n, type TranslateOptions } from "i18n-js";
import { action, makeObservable, observable } from "mobx";

import { LANGUAGE_NAMES, isLanguageName, translations, type LanguageName } from "@/i18n";
import { isShell } from "@/shell/bridge";
import { fs, path } from "@/shell/plugins";
import { AppStorage, StorageKeys } from "@/utils/AppStorage";
import { pageConsole } from "@/utils/Logger";

countries.registerLocale(countriesDe);
countries.registerLocale(countriesEn);
countries.registerLocale(countriesTr);

export const INSTALLER_LANGUAGE_FILE = "zuvo_installer_lang.txt";

export interface DeviceLocales {
  /** The device's preferred languages as codes ("de", "en", ...), most preferred first. */
  languageCodes(): string[];
  /** Locales and calendars, for the full metadata. */
  details(): unknown;
}

const noDeviceLocales: DeviceLocales = { languageCodes: () => [], details: () => ({}) };

/** The first table, in table order, that any of the device's languages begins. */
export function languageForDevice(codes: readonly string[]): LanguageName {
  const found = LANGUAGE_NAMES.find((name) => codes.some((code) => code && name.startsWith(code)));
  return found ?? "en_US";
}

export class I18nStore {
  readonly storeName = "i18n";
  currentLanguage: string = "en_US";
  currentLanguageShort = "en";
  isInitialized = false;
  readonly i18n = new I18n(translations, {
    defaultLocale: "en_US",
    enableFallback: true,
    locale: "en_US",
  });

  constructor(private readonly device: DeviceLocales = noDeviceLocales) {
    makeObservable(this, { currentLanguage: observable, setLanguage: action });
  }

  async init(): Promise<void> {
    if (this.isInitialized) return;
    try {
      const stored = AppStorage.getString(StorageKeys.locale, "");
      if (isLanguageName(stored)) {
        this.setLanguage(stored);
      } else if (!(await this.applyInstallerLanguage())) {
        this.setLanguage(languageForDevice(this.device.languageCodes()));
      }
    } catch (error) {
      pageConsole.error("Failed to initialize language:", error);
    }
    this.isInitialized = true;
  }

  /** Inside the shell: the language picked in the installer, read once and deleted. */
  private async applyInstallerLanguage(): Promise<boolean> {
    if (!isShell()) return false;
    const file = await path.join(await path.tempDir(), INSTALLER_LANGUAGE_FILE);
    pageConsole.log("[I18nStore] Checking for installer language at:", file);
    let content: string;
    try {
      content = (await fs.readTextFile(file)).trim();
    } catch {
      pageConsole.log("[I18nStore] No installer language file found, using device language");
      return false;
    }
    if (!isLanguageName(content)) return false;
    pageConsole.log("[I18nStore] Using installer language:", content);
    this.setLanguage(content);
    await fs.remove(file).catch(() => undefined);
    return true;
  }

  setLanguage(language: string): void {
    try {
      this.currentLanguage = language;
      this.currentLanguageShort = language.split("_")[0];
      this.i18n.locale = language;
      AppStorage.setString(StorageKeys.locale, language);
    } catch (error) {
      pageConsole.error("Error changing language:", error);
    }
  }

  t = (key: string, options?: TranslateOptions): string => this.i18n.t(key, options);

  getCountryInfos(code: string): { id: string; name: string } {
    const id = code === "UK" ? "GB" : code;
    const name = countries.getName(id, this.currentLanguageShort, { select: "official" });
    return { id, name: name ?? id };
  }

  getCityName(city: string): string {
    const table = translations[this.currentLanguage as LanguageName] ?? translations.en_US;
    return (table.cities as Record<string, string>)[city] ?? city;
  }

  async reset(): Promise<void> {
    this.setLanguage("en_US");
    AppStorage.delete(StorageKeys.locale);
    this.isInitialized = false;
    await this.init();
  }

  getMetadata(full = false) {
    return full
      ? { locale: this.currentLanguage, full: this.device.details() }
      : { locale: this.currentLanguage };
  }
}
