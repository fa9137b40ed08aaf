import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, describe, expect, test } from "vitest";

import { cutFontFile, cutGlyphMap, glyphNameCandidates, unicodeRanges } from "./fontCuts";

const uiRoot = path.resolve(__dirname, "..");
const iconFolder = path.join(
  uiRoot,
  "node_modules/@expo/vector-icons/build/vendor/react-native-vector-icons",
);

// A page of two sources; the cuts are made in its own node_modules/.cache.
const page = fs.mkdtempSync(path.join(os.tmpdir(), "font-cuts-"));
fs.mkdirSync(path.join(page, "src/testing"), { recursive: true });
fs.mkdirSync(path.join(page, "node_modules"), { recursive: true });
fs.symlinkSync(
  path.join(uiRoot, "node_modules/i18n-iso-countries"),
  path.join(page, "node_modules/i18n-iso-countries"),
);
fs.writeFileSync(
  path.join(page, "src/Screen.tsx"),
  `const icon = on ? "power" : 'activity';\n<Feather name="chevron-left" />;\nconst label = "Grüße";\n`,
);
fs.writeFileSync(path.join(page, "src/testing/fake.ts"), `const unused = "wifi";\n`);
afterAll(() => fs.rmSync(page, { recursive: true, force: true }));

describe("glyph names", () => {
  test("are the quoted texts that can be names, whatever the quote", () => {
    const names = glyphNameCandidates([
      `a("power"); b('chevron-left'); c(\`zap\`); d(\`wifi-\${level}\`); e("two words");`,
    ]);
    expect([...names].sort()).toEqual(["chevron-left", "power", "zap"]);
  });

  test("cut a glyph map to the names the page's sources spell out, test helpers aside", () => {
    const file = path.join(iconFolder, "glyphmaps/Feather.json");
    const cut = JSON.parse(cutGlyphMap(page, file, fs.readFileSync(file, "utf8")));
    expect(Object.keys(cut).sort()).toEqual(["activity", "chevron-left", "power"]);
  });

  test("leave other JSON files and the style lists of the multi-style maps alone", () => {
    expect(cutGlyphMap(page, path.join(page, "src/data.json"), "{}")).toBeNull();
    const meta = path.join(iconFolder, "glyphmaps/FontAwesome6Free_meta.json");
    expect(cutGlyphMap(page, meta, "{}")).toBeNull();
  });
});

describe("font cuts", () => {
  test("an icon font keeps only the used glyphs", () => {
    const font = path.join(iconFolder, "Fonts/Feather.ttf");
    const cut = cutFontFile(page, font);
    expect(cut).toContain(path.join(page, "node_modules/.cache"));
    expect(fs.statSync(cut).size).toBeLessThan(fs.statSync(font).size / 10);
    expect(fs.readFileSync(cut).readUInt32BE(0)).toBe(0x00010000);
  });

  test("a cut is made once and named by what went into it", () => {
    const font = path.join(iconFolder, "Fonts/Octicons.ttf");
    const first = cutFontFile(page, font);
    const made = fs.statSync(first).mtimeMs;
    expect(cutFontFile(page, font)).toBe(first);
    expect(fs.statSync(first).mtimeMs).toBe(made);
  });

  test("a text face keeps Latin and the page's own characters", () => {
    const font = path.join(
      uiRoot,
      "node_modules/@expo-google-fonts/inter/400Regular/Inter_400Regular.ttf",
    );
    const cut = cutFontFile(page, font);
    expect(fs.statSync(cut).size).toBeLessThan(fs.statSync(font).size);
  });

  test("other files are not fonts of the page", () => {
    expect(cutFontFile(page, path.join(page, "src/Screen.tsx"))).toBeNull();
  });
});

test("code points become hb-subset ranges", () => {
  expect(unicodeRanges([0x20, 0x21, 0x22, 0x41, 0x100, 0x101])).toBe("20-22,41,100-101");
  expect(unicodeRanges([])).toBe("");
});
