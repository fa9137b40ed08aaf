// What the program and its control socket offer: a bundle made of the files below a
// folder, and a program release made of a file.
#pragma once

#include "tools/fake-update-server/fake_update_server.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zuvo::fake_update {

struct FolderBundleOptions {
    std::string version = "1.0.0";
    // Default: the first 16 hexadecimal digits of a digest over every path and file
    // digest, so the same files give the same hash and any change gives another.
    std::optional<std::string> bundle_hash = std::nullopt;
    // Default: "bundles/" and the hash.
    std::optional<std::string> assets_url = std::nullopt;
    std::optional<std::string> release_notes = std::nullopt;
};

// Every regular file below `folder`, by its "/"-separated relative path, in path order.
std::expected<Bundle, std::string> bundle_from_folder(const std::filesystem::path& folder,
                                                      FolderBundleOptions options);

// A release of `version` whose file holds the bytes of `file`, or a short text naming
// the version without one.
std::expected<ProgramRelease, std::string>
release_from_file(std::string version, const std::optional<std::filesystem::path>& file);

// The whole file, or "cannot read {path}".
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

} // namespace zuvo::fake_update
