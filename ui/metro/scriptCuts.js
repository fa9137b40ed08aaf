// Build-time cuts of what the page's script carries but never runs:
// - the crash client's attribute names: the conventions table lists every name of
//   every product it knows (half a megabyte); the script keeps those the client's own
//   packages import, and the minifier drops the rest;
// - the validation library's translated messages: the page shows its own texts, so
//   only the English messages the library installs by default stay;
// - the crash client's entries: the page starts the client, reports to it and wraps
//   its root in the client's error boundary; the entries' other parts (session
//   replay, user feedback, tracing, router integrations) stay out;
// - the animation library: only the gesture library's optional bridge asks for it, and
//   the page's gestures do without it (their handlers run on the JavaScript thread and
//   drive React Native's own Animated), so the bridge gets an empty module instead of
//   a fifth of the script.
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const ATTRIBUTES = /(^|\/)node_modules\/@sentry\/conventions\/dist\/attributes\.mjs$/;
const ATTRIBUTES_SPECIFIER = "@sentry/conventions/attributes";
const CLIENT_PACKAGES = "node_modules/@sentry";
const CRASH_CLIENT_REACT = /\/node_modules\/@sentry\/react\//;
const ZOD_LOCALES = /\/node_modules\/zod\/v4\/(classic|core|mini)\/[^/]+\.js$/;
const GESTURE_ANIMATION_BRIDGE =
  /\/node_modules\/react-native-gesture-handler\/lib\/(module|commonjs)\/handlers\/gestures\/reanimatedWrapper\.js$/;

function listScripts(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return listScripts(full);
    return /\.(c|m)?js$/.test(entry.name) ? [full] : [];
  });
}

/**
 * The attribute names the client's modules import by name, or null when one of them
 * takes the table whole (a namespace import, a re-export of all, a dynamic import):
 * then nothing is cut. A require() reaches the CommonJS table, which stays whole.
 */
function importedAttributeNames(sources) {
  const names = new Set();
  const quoted = `["']${ATTRIBUTES_SPECIFIER}["']`;
  const whole = new RegExp(`(\\*\\s*(as\\s+\\w+\\s*)?from\\s*${quoted}|import\\(\\s*${quoted})`);
  const named = new RegExp(`\\{([^}]*)\\}\\s*from\\s*${quoted}`, "g");
  // The package's main entry re-exports part of the table.
  const main = /["']@sentry\/conventions["']/;
  for (const source of sources) {
    if (main.test(source) || whole.test(source)) return null;
    for (const match of source.matchAll(named)) {
      for (const item of match[1].split(",")) {
        const name = item.trim().split(/\s+as\s+/)[0];
        if (name) names.add(name);
      }
    }
  }
  return names;
}

let attributeNamesCache = null;

function attributeNames(projectRoot) {
  if (attributeNamesCache?.root !== projectRoot) {
    const sources = listScripts(path.join(projectRoot, CLIENT_PACKAGES))
      .filter((file) => !file.includes("/@sentry/conventions/"))
      .sort()
      .map((file) => fs.readFileSync(file, "utf8"));
    attributeNamesCache = { root: projectRoot, names: importedAttributeNames(sources) };
  }
  return attributeNamesCache.names;
}

/** The table's export list cut to `names`; null when the text is not the expected one. */
function cutExportList(text, names) {
  const lists = [...text.matchAll(/export\s*\{([^}]*)\}\s*;?/g)];
  if (lists.length !== 1) return null;
  const [list] = lists;
  const kept = list[1]
    .split(",")
    .map((item) => item.trim())
    .filter((item) => item && names.has(item.split(/\s+as\s+/).pop()));
  return (
    text.slice(0, list.index) +
    `export{${kept.join(",")}};` +
    text.slice(list.index + list[0].length)
  );
}

/** The conventions table cut to the names in use; null for any other file. */
function cutAttributes(projectRoot, filename, text) {
  if (!ATTRIBUTES.test(filename.replaceAll("\\", "/"))) return null;
  const names = attributeNames(projectRoot);
  return names === null ? null : cutExportList(text, names);
}

/** Where the validation library's message table resolves instead, or null. */
function zodLocalesTarget(projectRoot, originModulePath, moduleName) {
  if (moduleName !== "../locales/index.js") return null;
  if (!ZOD_LOCALES.test(originModulePath.replaceAll("\\", "/"))) return null;
  return path.join(projectRoot, "metro/zodLocales.js");
}

/** Where an entry of the crash client resolves instead, or null. */
function crashClientTarget(projectRoot, originModulePath, moduleName) {
  const origin = originModulePath.replaceAll("\\", "/");
  const react = path.join(projectRoot, "metro/sentryReact.js");
  if (moduleName === "@sentry/react" && !origin.includes("/node_modules/")) return react;
  const fromReact = CRASH_CLIENT_REACT.test(origin) || originModulePath === react;
  if (moduleName === "@sentry/browser" && fromReact) {
    return path.join(projectRoot, "metro/sentryBrowser.js");
  }
  return null;
}

/** Where the gesture library's bridge finds the animation library instead, or null. */
function gestureAnimationTarget(projectRoot, originModulePath, moduleName) {
  if (moduleName !== "react-native-reanimated") return null;
  if (!GESTURE_ANIMATION_BRIDGE.test(originModulePath.replaceAll("\\", "/"))) return null;
  return path.join(projectRoot, "metro/gestureAnimationBridge.js");
}

/** Names what the cuts depend on, for the transform cache's key. */
function selectionKey(projectRoot) {
  const names = attributeNames(projectRoot);
  const text = names === null ? "whole" : [...names].sort().join(",");
  return crypto.createHash("sha256").update(text).digest("hex").slice(0, 16);
}

module.exports = {
  crashClientTarget,
  cutAttributes,
  cutExportList,
  gestureAnimationTarget,
  importedAttributeNames,
  selectionKey,
  zodLocalesTarget,
};
