/*
 * Maps the update server's JSON onto OtaAsset, OtaManifest and OtaCheckResponse through the json
 * reader's record descriptions, one json_record overload per type keyed by its record_tag
 * argument. Each field pairs a JSON key with a member. The two readers parse either a whole check
 * answer or the signed manifest text with every container counted against the nesting limit. On
 * failure they return the reader error's text; on success they move the parsed value out.
 */
#include "shell/src/ota/manifest_reader.hpp"

#include "common/json/reader.hpp"

namespace zuvo::ota {

inline auto json_record(json::record_tag<OtaAsset>) {
    return json::record<OtaAsset>("OtaAsset", json::field("path", &OtaAsset::path),
                                  json::field("hash", &OtaAsset::hash));
}

// The JSON keys are camelCase while the members are snake_case. Only releaseNotes carries a
// default, so it alone falls back to no notes when absent.
inline auto json_record(json::record_tag<OtaManifest>) {
    return json::record<OtaManifest>(
        "OtaManifest", json::field("version", &OtaManifest::version),
        json::field("bundleHash", &OtaManifest::bundle_hash),
        json::field("assetsUrl", &OtaManifest::assets_url),
        json::field("assets", &OtaManifest::assets),
        json::field("releaseNotes", &OtaManifest::release_notes).with_default(std::nullopt),
        json::field("createdAt", &OtaManifest::created_at));
}

inline auto json_record(json::record_tag<OtaCheckResponse>) {
    return json::record<OtaCheckResponse>("OtaCheckResponse",
                                          json::field("manifest", &OtaCheckResponse::manifest),
                                          json::field("signature", &OtaCheckResponse::signature));
}

namespace {

// Every container counts against the nesting limit, skipped ones included.
constexpr json::ReadOptions counted_depth{json::SkipDepth::counted};

} // namespace

std::expected<OtaCheckResponse, std::string>
read_check_response(std::span<const std::uint8_t> body) {
    // The bytes are viewed as characters without a copy. The view lives only as long as body,
    // which outlasts the read.
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    auto response = json::read<OtaCheckResponse>(text, counted_depth);
    if (!response) {
        return std::unexpected(response.error().text());
    }
    return std::move(*response);
}

std::expected<OtaManifest, std::string> read_manifest(std::string_view text) {
    auto manifest = json::read<OtaManifest>(text, counted_depth);
    if (!manifest) {
        return std::unexpected(manifest.error().text());
    }
    return std::move(*manifest);
}

} // namespace zuvo::ota
