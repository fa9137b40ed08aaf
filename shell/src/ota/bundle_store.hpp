#pragma once

#include "common/util/unique_fd.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The bundle store's "bundles" folder and the bundles in it, reached from the store's
// root without following a link: the store makes no links, so one planted in it is never
// followed out of it.
namespace zuvo::ota {

// "bundles" in the store's root, opened (with `make`, made first, the root too) without
// following a link. The error is the system's code: ENOENT when it is missing, ELOOP when
// a link stands in its place, ENOTDIR when a file does.
std::expected<UniqueFd, int> open_bundles(const std::filesystem::path& ota_root, bool make);

// True when open_bundles found a link where the folder should be. The store makes no
// links, so it is damaged, and a reset, which removes the link without following it,
// mends it.
bool is_damaged_store(int error);

// The regular file at `relative` ("/" or "\" between names) inside the bundle folder
// `bundle` of the open "bundles" folder, opened for reading without following a link on
// the way; the system's error code otherwise (EISDIR for a folder, EINVAL for another
// kind of file).
std::expected<UniqueFd, int> open_bundle_file(int bundles, std::string_view bundle,
                                              std::string_view relative);

// That file's bytes, or the system's error text.
std::expected<std::vector<std::uint8_t>, std::string>
read_bundle_file(int bundles, std::string_view bundle, std::string_view relative);

// Removes the store's "bundles" folder, or the bundle `name` in it, with everything
// below it and without following a link. Failures are ignored: both are clean-ups.
void remove_bundles_quietly(const std::filesystem::path& ota_root);
void remove_bundle_quietly(const std::filesystem::path& ota_root, std::string_view name);

} // namespace zuvo::ota
