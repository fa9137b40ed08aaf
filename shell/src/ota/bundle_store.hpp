#pragma once

#include "common/util/unique_fd.hpp"
#include "shell/src/ota/ota_state.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The bundle store's root, its "bundles" folder and the bundles in it, reached without
// following a link: the store makes no links, so one planted in it is never followed out
// of it.
namespace zuvo::ota {

// The store's root folder `ota_root` ("ota" in the data folder), opened without following
// a link at its name; the data folder above it is the user's, taken as it is. With `make`,
// both are made first when missing. The error is the system's code: ENOENT when it is
// missing, ELOOP when a link stands in its place, ENOTDIR when a file does.
std::expected<UniqueFd, int> open_store_root(const std::filesystem::path& ota_root, bool make);

// "bundles" in the store's root, opened (with `make`, made first, the root too) without
// following a link. The error is the system's code, as open_store_root gives it.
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

// Removes the bundle `name` of the "bundles" folder with everything below it, without
// following a link. Failures are ignored: it is a clean-up.
void remove_bundle_quietly(const std::filesystem::path& ota_root, std::string_view name);

// Removes, as remove_bundle_quietly does, every entry of the "bundles" folder that the
// state names neither as its active nor as its pending bundle: staging folders, superseded
// bundles, anything else. When it names none, the folder goes whole (a link in its place
// too). A store changes in this order: the new state is saved first, and only then is
// what it no longer names removed, so a kill at any instant leaves a state that names
// whole bundles.
void remove_unnamed_bundles(const std::filesystem::path& ota_root, const OtaState& state);

} // namespace zuvo::ota
