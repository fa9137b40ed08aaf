// Build-time cuts of the page's fonts, so that the stored interface carries only what
// the page can draw:
// - an icon font keeps the glyphs whose names the page's code spells out as string
//   literals, and its glyph map only those names (a name built at run time from
//   pieces is not found: spell glyph names out whole);
// - a text face keeps the Latin, punctuation and symbol ranges and every character of
//   the page's own texts (country names included); other scripts fall back to the
//   system's fonts.
// The cut files are made with hb-subset and kept in node_modules/.cache, named by
// what went into them.
const crypto = require("node:crypto");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");

const ICON_FONTS = "/@expo/vector-icons/build/vendor/react-native-vector-icons/Fonts/";
const GLYPH_MAPS = "/@expo/vector-icons/build/vendor/react-native-vector-icons/glyphmaps/";
const TEXT_FONTS = /\/@expo-google-fonts\/[^/]+\//;
const SOURCE_FOLDERS = ["app", "src"];
const COUNTRY_NAMES = ["de", "en", "tr"].map((lang) => `i18n-iso-countries/langs/${lang}.json`);

// Latin with its extensions, spacing and combining marks, punctuation, super- and
// subscripts, currency, letter-like symbols, arrows and mathematical operators.
const TEXT_RANGES = [
  [0x20, 0x7e],
  [0xa0, 0x24f],
  [0x2b0, 0x36f],
  [0x2000, 0x20cf],
  [0x2100, 0x214f],
  [0x2190, 0x22ff],
];

function isPageSource(file) {
  return /\.(tsx?|jsx?)$/.test(file) && !/\.test\.tsx?$/.test(file) && !file.includes("/testing/");
}

function listFiles(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    return entry.isDirectory() ? listFiles(full) : [full];
  });
}

/** The page's own source texts, in a fixed order. */
function pageSources(projectRoot) {
  return SOURCE_FOLDERS.flatMap((folder) => listFiles(path.join(projectRoot, folder)))
    .filter(isPageSource)
    .sort()
    .map((file) => fs.readFileSync(file, "utf8"));
}

/** Every quoted text of the sources that could be a glyph name. */
function glyphNameCandidates(sources) {
  const names = new Set();
  for (const source of sources) {
    for (const match of source.matchAll(/(["'`])([A-Za-z0-9][\w-]*)\1/g)) names.add(match[2]);
  }
  return names;
}

function textCodepoints(projectRoot, sources) {
  const points = new Set();
  for (const [from, to] of TEXT_RANGES) for (let c = from; c <= to; c++) points.add(c);
  const countryNames = COUNTRY_NAMES.map((name) =>
    fs.readFileSync(require.resolve(name, { paths: [projectRoot] }), "utf8"),
  );
  for (const text of [...sources, ...countryNames]) {
    for (const char of text) {
      const c = char.codePointAt(0);
      if (c >= 0x20) points.add(c);
    }
  }
  return [...points].sort((a, b) => a - b);
}

/** "A-B,C" ranges of sorted code points, in hex, as hb-subset reads them. */
function unicodeRanges(points) {
  const ranges = [];
  for (const c of points) {
    const last = ranges[ranges.length - 1];
    if (last && last[1] === c - 1) last[1] = c;
    else ranges.push([c, c]);
  }
  return ranges
    .map(([a, b]) => (a === b ? a.toString(16) : `${a.toString(16)}-${b.toString(16)}`))
    .join(",");
}

/** The glyph map file that names the glyphs of an icon font file. */
function glyphMapOf(fontFile) {
  const base = path.basename(fontFile, ".ttf").replace(/_(Solid|Regular|Brands)$/, "");
  const map = /^FontAwesome[56]$/.test(base) ? `${base}Free` : base;
  return path.join(path.dirname(fontFile), "..", "glyphmaps", `${map}.json`);
}

function usedGlyphs(glyphMap, names) {
  return Object.fromEntries(Object.entries(glyphMap).filter(([name]) => names.has(name)));
}

function digest(...parts) {
  const hash = crypto.createHash("sha256");
  for (const part of parts) hash.update(typeof part === "string" ? part : JSON.stringify(part));
  return hash.digest("hex").slice(0, 16);
}

/** What the cuts depend on, read once per process. */
function selection(projectRoot) {
  selection.cache ??= new Map();
  if (!selection.cache.has(projectRoot)) {
    const sources = pageSources(projectRoot);
    const names = glyphNameCandidates(sources);
    const text = textCodepoints(projectRoot, sources);
    selection.cache.set(projectRoot, { names, text, key: digest([...names].sort(), text) });
  }
  return selection.cache.get(projectRoot);
}

function subset(projectRoot, fontFile, points, extraArguments) {
  const input = fs.readFileSync(fontFile);
  const ranges = unicodeRanges(points);
  const name = `${path.basename(fontFile, ".ttf")}.${digest(input.toString("base64"), ranges, extraArguments)}.ttf`;
  const folder = path.join(projectRoot, "node_modules", ".cache", "zuvo-font-cuts");
  const output = path.join(folder, name);
  if (!fs.existsSync(output)) {
    fs.mkdirSync(folder, { recursive: true });
    const partial = `${output}.${process.pid}.part`;
    // An empty selection still gives a valid font (it keeps only the missing-glyph box).
    execFileSync("hb-subset", [
      `--font-file=${fontFile}`,
      `--output-file=${partial}`,
      ...(ranges ? [`--unicodes=${ranges}`] : ["--unicodes="]),
      ...extraArguments,
    ]);
    fs.renameSync(partial, output);
  }
  return output;
}

/** The cut of a font file, or null for a file that is not one of the page's fonts. */
function cutFontFile(projectRoot, fontFile) {
  const file = fontFile.split(path.sep).join("/");
  if (file.includes(ICON_FONTS)) {
    const glyphMap = JSON.parse(fs.readFileSync(glyphMapOf(fontFile), "utf8"));
    const points = Object.values(usedGlyphs(glyphMap, selection(projectRoot).names))
      .map(Number)
      .sort((a, b) => a - b);
    return subset(projectRoot, fontFile, [...new Set(points)], []);
  }
  if (TEXT_FONTS.test(file)) {
    return subset(projectRoot, fontFile, selection(projectRoot).text, ["--layout-features=*"]);
  }
  return null;
}

/** The cut glyph map text, or null for a file that is not an icon glyph map. */
function cutGlyphMap(projectRoot, file, text) {
  const posix = file.split(path.sep).join("/");
  if (!posix.includes(GLYPH_MAPS) || posix.endsWith("_meta.json")) return null;
  return JSON.stringify(usedGlyphs(JSON.parse(text), selection(projectRoot).names));
}

module.exports = {
  cutFontFile,
  cutGlyphMap,
  glyphNameCandidates,
  selectionKey: (projectRoot) => selection(projectRoot).key,
  unicodeRanges,
};
