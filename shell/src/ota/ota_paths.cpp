/*
 * Builds the bundle store's paths under the application-data folder and checks bundle hashes
 * before they become folder names.
 */
#include "shell/src/ota/ota_paths.hpp"

#include "common/util/fatal.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace zuvo::ota {

std::filesystem::path ota_dir(const appshell::AppHandle& app) {
    auto data_dir = app.app_data_dir();
    if (!data_dir) {
        fatal("Failed to get app data dir");
    }
    return *data_dir / "ota";
}

std::filesystem::path bundles_dir(const std::filesystem::path& ota_root) {
    return ota_root / bundles_folder_name;
}

// Any non-empty run of hex digits in either case passes, and no length is required.
bool is_valid_bundle_hash(std::string_view hash) {
    const auto is_hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    return !hash.empty() && std::ranges::all_of(hash, is_hex);
}

std::expected<std::filesystem::path, std::string>
bundle_dir_in(const std::filesystem::path& ota_root, std::string_view hash) {
    // The hash is checked here too, so a caller holding an unchecked hash cannot put a separator
    // or ".." into the path.
    if (!is_valid_bundle_hash(hash)) {
        return std::unexpected(fmt::format("Invalid bundle hash: {}", hash));
    }
    return bundles_dir(ota_root) / hash;
}

} // namespace zuvo::ota
