#pragma once

#include "appshell/core/app_handle.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace zuvo::ota {

// The bundle store's root: the application-data folder joined with "ota". Does not
// create it. Ends the program with "Failed to get app data dir" when the platform
// cannot name the data folder.
std::filesystem::path ota_dir(const appshell::AppHandle& app);

// The name of the store's folder of every downloaded bundle and staging folder.
inline constexpr std::string_view bundles_folder_name = "bundles";

// The name of a download's staging folder in it: this prefix, then the bundle hash.
inline constexpr std::string_view staging_prefix = ".downloading-";

// bundles_folder_name inside ota_dir.
std::filesystem::path bundles_dir(const std::filesystem::path& ota_root);

// A bundle hash names a folder, so it must be one or more ASCII hexadecimal digits.
bool is_valid_bundle_hash(std::string_view hash);

// The bundle's folder inside the store, or "Invalid bundle hash: {}". Does not look at
// the disk.
std::expected<std::filesystem::path, std::string>
bundle_dir_in(const std::filesystem::path& ota_root, std::string_view hash);

} // namespace zuvo::ota
