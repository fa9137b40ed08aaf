// The update check's two readers: the check response and the manifest inside it. A fault has
// its description (and, for the manifest, its position); what is read writes back in the
// object form and in the array form and reads back equal; and no text that is not one
// well-formed JSON value is ever read as a record.

#include "common/fuzz/check.hpp"
#include "common/json/reader.hpp"
#include "common/json/writer.hpp"
#include "shell/src/ota/manifest_reader.hpp"

#include <string>

namespace {

using namespace zuvo::ota;
using zuvo::fuzz::check;
namespace json = zuvo::json;

json::Value object_form(const OtaAsset& asset) {
    return json::Object{{"path", asset.path}, {"hash", asset.hash}};
}

json::Value array_form(const OtaAsset& asset) {
    return json::Array{asset.path, asset.hash};
}

json::Value written(const OtaManifest& manifest, bool as_array) {
    json::Array assets;
    for (const auto& asset : manifest.assets) {
        // Each record chooses its form by itself: mix them.
        assets.push_back(as_array == (assets.size() % 2 == 0) ? array_form(asset)
                                                              : object_form(asset));
    }
    if (as_array) {
        return json::Array{manifest.version,  manifest.bundle_hash,   manifest.assets_url,
                           std::move(assets), manifest.release_notes, manifest.created_at};
    }
    return json::Object{{"version", manifest.version},
                        {"bundleHash", manifest.bundle_hash},
                        {"assetsUrl", manifest.assets_url},
                        {"assets", std::move(assets)},
                        {"releaseNotes", manifest.release_notes},
                        {"createdAt", manifest.created_at}};
}

// Whether the text is one well-formed value as the readers drop an unknown member's value
// (every level counted).
bool well_formed(std::string_view text) {
    json::Parser p(text, json::ReadOptions{json::SkipDepth::counted});
    return p.skip_value() && p.end();
}

void check_manifest(std::string_view text) {
    const auto manifest = read_manifest(text);
    if (!manifest) {
        check(zuvo::fuzz::ends_with_position(manifest.error()) &&
                  !manifest.error().starts_with(" at line"),
              "a manifest fault has its description and position");
        return;
    }
    check(well_formed(text), "only JSON reads as a manifest");
    for (const bool as_array : {false, true}) {
        const auto again = read_manifest(json::to_json(written(*manifest, as_array)));
        check(again && *again == *manifest, "a manifest writes back and reads equal");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = zuvo::fuzz::text_of(data, size);
    check_manifest(text);

    const auto response = read_check_response({data, size});
    if (!response) {
        check(!response.error().empty(), "a check response fault has its description");
        return 0;
    }
    check(well_formed(text), "only JSON reads as a check response");
    const std::string as_object = json::to_json(
        json::Object{{"manifest", response->manifest}, {"signature", response->signature}});
    const std::string as_array =
        json::to_json(json::Array{response->manifest, response->signature});
    for (const std::string& again_text : {as_object, as_array}) {
        const auto again = read_check_response(
            {reinterpret_cast<const std::uint8_t*>(again_text.data()), again_text.size()});
        check(again && *again == *response, "a check response writes back and reads equal");
    }
    // The manifest travels as a string inside the answer.
    check_manifest(response->manifest);
    return 0;
}
