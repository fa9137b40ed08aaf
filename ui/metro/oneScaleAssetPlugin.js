// Metro asset plugin: an image is stored at one density only. The web page names an
// image by the address of its 1x file, so its @2x, @3x and @4x files would ship
// without anything ever loading them.
module.exports = function oneScaleAsset(asset) {
  if (asset.scales.length < 2) return asset;
  const index = asset.scales.includes(1) ? asset.scales.indexOf(1) : 0;
  return { ...asset, scales: [asset.scales[index]], files: [asset.files[index]] };
};
