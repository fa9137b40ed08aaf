const { getDefaultConfig } = require("expo/metro-config");

const fontCuts = require("./metro/fontCuts");
const scriptCuts = require("./metro/scriptCuts");

const config = getDefaultConfig(__dirname);

// The page's fonts are cut to what it draws (metro/fontCuts.js). The cache key names
// the selection, so a new glyph name or text character re-cuts what depends on it.
config.transformerPath = require.resolve("./metro/transformWorker");
config.transformer.assetPlugins = [
  require.resolve("./metro/oneScaleAssetPlugin"),
  require.resolve("./metro/fontAssetPlugin"),
  ...(config.transformer.assetPlugins ?? []),
];
config.cacheVersion = [
  config.cacheVersion ?? "",
  `fonts-${fontCuts.selectionKey(__dirname)}`,
  `script-${scriptCuts.selectionKey(__dirname)}`,
].join("-");

// What the page's script carries but never runs stays out of it (metro/scriptCuts.js).
const upstreamResolve = config.resolver.resolveRequest;
config.resolver.resolveRequest = (context, moduleName, platform) => {
  const target =
    scriptCuts.zodLocalesTarget(__dirname, context.originModulePath, moduleName) ??
    scriptCuts.crashClientTarget(__dirname, context.originModulePath, moduleName) ??
    scriptCuts.gestureAnimationTarget(__dirname, context.originModulePath, moduleName);
  if (target !== null) return { type: "sourceFile", filePath: target };
  return (upstreamResolve ?? context.resolveRequest)(context, moduleName, platform);
};

module.exports = config;
