#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zuvo::ota {

// One file of a bundle: its "/"-separated path and the lower-case SHA-256 text of
// its bytes.
struct OtaAsset {
    std::string path;
    std::string hash;
    friend bool operator==(const OtaAsset&, const OtaAsset&) = default;
};

// The signed description of a bundle. `assets_url` is relative in the signed text and
// absolute once the update check has completed it.
struct OtaManifest {
    std::string version;
    std::string bundle_hash;
    std::string assets_url;
    std::vector<OtaAsset> assets;
    std::optional<std::string> release_notes;
    std::string created_at;
    friend bool operator==(const OtaManifest&, const OtaManifest&) = default;
};

// The update server's answer to a check: the manifest text exactly as signed, and the
// base64 signature over its bytes.
struct OtaCheckResponse {
    std::string manifest;
    std::optional<std::string> signature;
    friend bool operator==(const OtaCheckResponse&, const OtaCheckResponse&) = default;
};

} // namespace zuvo::ota
