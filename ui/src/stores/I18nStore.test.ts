import { describe, expect, it } from "vitest";

import { withFakeShell } from "@/testing/window";

import { I18nStore, languageForDevice } from "./I18nStore";

const FILE = "/tmp/zuvo_installer_lang.txt";

function device(...codes: string[]) {
  return { languageCodes: () => codes, details: () => ({ codes }) };
}

describe("I18nStore language choice", () => {
  it.each([
    {
      name: "stored choice wins over installer file",
      stored: "en_US",
      file: "de_DE",
      codes: ["tr"],
      expected: "en_US",
      fileStays: true,
    },
    {
      name: "installer file with a line break",
      stored: null,
      file: "tr_TR\n",
      codes: ["de"],
      expected: "tr_TR",
      fileStays: false,
    },
    {
      name: "installer file that names no table",
      stored: null,
      file: "fr_FR",
      codes: ["en", "de"],
      expected: "de_DE",
      fileStays: true,
    },
    {
      name: "no installer file, device list",
      stored: null,
      file: null,
      codes: ["tr", "fr"],
      expected: "tr_TR",
      fileStays: false,
    },
    {
      name: "stored value that is no table",
      stored: "xx_XX",
      file: null,
      codes: ["fr"],
      expected: "en_US",
      fileStays: false,
    },
  ])("$name", async ({ stored, file, codes, expected, fileStays }) => {
    if (stored) localStorage.setItem("app.locale", stored);
    const fake = withFakeShell({ model: { files: file === null ? {} : { [FILE]: file } } });
    const store = new I18nStore(device(...codes));
    await store.init();
    expect(store.currentLanguage).toBe(expected);
    expect(store.currentLanguageShort).toBe(expected.slice(0, 2));
    expect(localStorage.getItem("app.locale")).toBe(expected);
    expect(FILE in fake.model.files).toBe(file !== null && fileStays);
    expect(store.isInitialized).toBe(true);
    if (stored === "en_US") expect(fake.callsTo("plugin:fs|read_text_file")).toHaveLength(0);
  });

  it("outside the shell goes straight to the device languages", async () => {
    const store = new I18nStore(device("de"));
    await store.init();
    expect(store.currentLanguage).toBe("de_DE");
  });

  it.each([
    [["en", "de"], "de_DE"],
    [["fr"], "en_US"],
    [[], "en_US"],
    [["tr", "de"], "de_DE"],
  ])("device languages %j choose %s by table order", (codes, expected) => {
    expect(languageForDevice(codes)).toBe(expected);
  });

  it("a path failure ends init without a choice but initialised", async () => {
    withFakeShell({ failures: { "plugin:path|resolve_directory": "no temp" } });
    const store = new I18nStore(device("de"));
    await store.init();
    expect(console.error).toHaveBeenCalledWith("Failed to initialize language:", "no temp");
    expect(store.currentLanguage).toBe("en_US");
    expect(store.isInitialized).toBe(true);
  });

  it("translates with placeholders and falls back to English", async () => {
    const store = new I18nStore();
    store.setLanguage("de_DE");
    expect(store.t("vpn.error", { error: "x" })).toBe("Fehler: x");
    expect(store.t("tray.quit")).toBe("Beenden");
    store.i18n.store({ en_US: { extra: { only: "English only" } } });
    expect(store.t("extra.only")).toBe("English only");
    expect(store.t("nowhere.key")).toContain("missing");
  });

  it("names countries and cities in the current language", () => {
    const store = new I18nStore();
    store.setLanguage("de_DE");
    expect(store.getCountryInfos("UK")).toEqual({ id: "GB", name: "Vereinigtes Königreich" });
    expect(store.getCountryInfos("XZ")).toEqual({ id: "XZ", name: "XZ" });
    expect(store.getCityName("Vienna")).toBe("Wien");
    expect(store.getCityName("Atlantis")).toBe("Atlantis");
    store.setLanguage("tr_TR");
    expect(store.getCityName("Vienna")).toBe("Viyana");
  });

  it("reset forgets the choice and chooses again", async () => {
    localStorage.setItem("app.locale", "tr_TR");
    const store = new I18nStore(device("de"));
    await store.init();
    expect(store.currentLanguage).toBe("tr_TR");
    await store.reset();
    expect(store.currentLanguage).toBe("de_DE");
  });
});
