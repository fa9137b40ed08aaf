/*
 * Builds the two things the fake server offers: a bundle made from every regular file under a
 * folder, and a program release made from one file or from a short generated text.
 * bundle_from_folder reads each file through read_file and sorts the list by relative path. It
 * then fills in the hash and assets URL only where the options left them empty. content_hash
 * depends on that sorted order, so the same files always give the same hash. Failures come back as
 * error text rather than exceptions.
 */
#include "tools/fake-update-server/offers.hpp"

#include "common/util/sha256.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

namespace zuvo::fake_update {

namespace {

// Each file adds its path and its digest() on separate lines, so renaming a file changes the hash
// as much as editing it does. The hex digest is then cut to 16 characters.
std::string content_hash(const std::vector<BundleFile>& files) {
    std::string listing;
    for (const auto& file : files) {
        listing += fmt::format("{}\n{}\n", file.path, file.digest());
    }
    return sha256_hex(listing).substr(0, 16);
}

} // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The check is on the input stream, which has already failed if opening failed. An empty file
    // still reads as an empty string.
    if (!in) {
        return std::unexpected(fmt::format("cannot read {}", path.string()));
    }
    return bytes.str();
}

std::expected<Bundle, std::string> bundle_from_folder(const std::filesystem::path& folder,
                                                      FolderBundleOptions options) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable path return the "not a folder" text
    // instead of throwing.
    if (!std::filesystem::is_directory(folder, error)) {
        return std::unexpected(fmt::format("{} is not a folder", folder.string()));
    }
    Bundle bundle{.version = std::move(options.version),
                  .bundle_hash = {},
                  .assets_url = {},
                  .files = {},
                  .release_notes = std::move(options.release_notes)};
    // Creating and advancing the iterator both report through error, so a listing failure ends the
    // loop and is returned after it rather than thrown.
    std::filesystem::recursive_directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::recursive_directory_iterator();
         entries.increment(error)) {
        if (!entries->is_regular_file()) {
            continue;
        }
        auto bytes = read_file(entries->path());
        if (!bytes) {
            return std::unexpected(bytes.error());
        }
        // Paths are relative to the folder and use "/" on every platform: folder/assets/app.js
        // becomes "assets/app.js".
        bundle.files.push_back({std::filesystem::relative(entries->path(), folder).generic_string(),
                                std::move(*bytes)});
    }
    if (error) {
        return std::unexpected(fmt::format("cannot list {}: {}", folder.string(), error.message()));
    }
    // Directory iteration order is unspecified, so sorting by path keeps the file list and
    // content_hash stable.
    std::ranges::sort(bundle.files, {}, &BundleFile::path);
    // value_or takes its argument eagerly, so content_hash is computed even when a hash is given.
    bundle.bundle_hash = options.bundle_hash.value_or(content_hash(bundle.files));
    bundle.assets_url = options.assets_url.value_or("bundles/" + bundle.bundle_hash);
    return bundle;
}

std::expected<ProgramRelease, std::string>
release_from_file(std::string version, const std::optional<std::filesystem::path>& file) {
    ProgramRelease release{.version = std::move(version), .file = {}};
    // With no file, the body only names the version: version 1.3.0 gives "fake program release
    // 1.3.0\n".
    if (!file) {
        release.file = fmt::format("fake program release {}\n", release.version);
        return release;
    }
    auto bytes = read_file(*file);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    release.file = std::move(*bytes);
    return release;
}

} // namespace zuvo::fake_update
