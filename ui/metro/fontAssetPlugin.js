// Metro asset plugin: a font of the page is stored as its cut (see fontCuts.js), under
// its own name with the cut's content hash.
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const { cutFontFile } = require("./fontCuts");

const projectRoot = path.resolve(__dirname, "..");

module.exports = function cutFontAsset(asset) {
  if (asset.type !== "ttf" || asset.files.length !== 1) return asset;
  const cut = cutFontFile(projectRoot, asset.files[0]);
  if (cut === null) return asset;
  const hash = crypto.createHash("md5").update(fs.readFileSync(cut)).digest("hex");
  return { ...asset, files: [cut], hash };
};
