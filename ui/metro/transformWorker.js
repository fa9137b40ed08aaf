// Expo's transform worker, handing it the icon glyph maps cut to the names the page
// uses (see fontCuts.js).
const upstream = require("@expo/metro-config/build/transform-worker/transform-worker.js");

const { cutGlyphMap } = require("./fontCuts");

module.exports = {
  ...upstream,
  transform(config, projectRoot, filename, data, options) {
    const cut = filename.endsWith(".json")
      ? cutGlyphMap(projectRoot, filename, data.toString("utf8"))
      : null;
    return upstream.transform(
      config,
      projectRoot,
      filename,
      cut === null ? data : Buffer.from(cut),
      options,
    );
  },
};
