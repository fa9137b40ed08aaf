const { getDefaultConfig } = require("expo/metro-config");

const { selectionKey } = require("./metro/fontCuts");

const config = getDefaultConfig(__dirname);

// The page's fonts are cut to what it draws (metro/fontCuts.js). The cache key names
// the selection, so a new glyph name or text character re-cuts what depends on it.
config.transformerPath = require.resolve("./metro/transformWorker");
config.transformer.assetPlugins = [
  require.resolve("./metro/oneScaleAssetPlugin"),
  require.resolve("./metro/fontAssetPlugin"),
  ...(config.transformer.assetPlugins ?? []),
];
config.cacheVersion = `${config.cacheVersion ?? ""}-fonts-${selectionKey(__dirname)}`;

module.exports = config;
