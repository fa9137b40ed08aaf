// Expo's transform worker, handing it the icon glyph maps cut to the names the page
// uses (see fontCuts.js) and the crash client's attribute table cut to the names it
// imports (see scriptCuts.js).
const upstream = require("@expo/metro-config/build/transform-worker/transform-worker.js");

const { cutGlyphMap } = require("./fontCuts");
const { cutAttributes } = require("./scriptCuts");

function cut(projectRoot, filename, text) {
  if (filename.endsWith(".json")) return cutGlyphMap(projectRoot, filename, text);
  if (filename.endsWith(".mjs")) return cutAttributes(projectRoot, filename, text);
  return null;
}

module.exports = {
  ...upstream,
  transform(config, projectRoot, filename, data, options) {
    const text = /\.(json|mjs)$/.test(filename)
      ? cut(projectRoot, filename, data.toString("utf8"))
      : null;
    return upstream.transform(
      config,
      projectRoot,
      filename,
      text === null ? data : Buffer.from(text),
      options,
    );
  },
};
