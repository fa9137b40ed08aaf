/*
 * Reaches the update store's folders one level at a time through open descriptors rather than full
 * paths, so each step works relative to a folder already opened. open_store_root opens the data
 * folder by path and the store root beneath it. open_bundles opens "bundles" beneath that root,
 * and the reads and removals then work on that descriptor. A link where a store folder belongs
 * comes back as ELOOP, which is_damaged_store recognizes. remove_unnamed_bundles keeps only the
 * entries the state names.
 */
#include "shell/src/ota/bundle_store.hpp"

#include "common/util/no_follow.hpp"
#include "common/util/os_error.hpp"
#include "shell/src/ota/file_io.hpp"
#include "shell/src/ota/ota_paths.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace zuvo::ota {

namespace {

// The folder `name` of `at`, made first with `make`; a link in its place reads as ELOOP.
std::expected<UniqueFd, int> open_store_folder(int at, std::string_view name, bool make) {
    auto folder = make ? make_folder_at(at, name) : open_folder_at(at, name);
    // A failure with ENOTDIR and a link at the name becomes ELOOP, so callers can tell a planted
    // link from a plain file, which stays ENOTDIR.
    if (!folder && folder.error() == ENOTDIR && is_link_at(at, name)) {
        return std::unexpected(ELOOP);
    }
    return folder;
}

} // namespace

std::expected<UniqueFd, int> open_store_root(const std::filesystem::path& ota_root, bool make) {
    // A root with no parent part, such as "ota", is opened relative to the current folder.
    const auto data = ota_root.has_parent_path() ? ota_root.parent_path() : ".";
    if (make) {
        std::error_code error;
        // Only the data folder and its missing ancestors are made here; the root itself is made
        // below, relative to the open data folder.
        std::filesystem::create_directories(data, error);
        if (error) {
            return std::unexpected(error.value());
        }
    }
    // The data folder is opened by path, so links on the way to it are followed.
    UniqueFd data_folder(::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!data_folder.valid()) {
        return std::unexpected(errno);
    }
    return open_store_folder(data_folder.get(), ota_root.filename().native(), make);
}

std::expected<UniqueFd, int> open_bundles(const std::filesystem::path& ota_root, bool make) {
    const auto root = open_store_root(ota_root, make);
    if (!root) {
        return std::unexpected(root.error());
    }
    // The root's descriptor closes when this returns; the returned "bundles" descriptor stays
    // usable on its own.
    return open_store_folder(root->get(), bundles_folder_name, make);
}

bool is_damaged_store(int error) {
    return error == ELOOP;
}

std::expected<UniqueFd, int> open_bundle_file(int bundles, std::string_view bundle,
                                              std::string_view relative) {
    std::string path = std::string(bundle) + "/" + std::string(relative);
    // Backslashes become slashes, so bundle "ab" with "css\main.css" opens "ab/css/main.css".
    std::ranges::replace(path, '\\', '/');
    // Non-blocking, so that a pipe in the bundle cannot hold the open.
    auto file = open_beneath(bundles, path, O_RDONLY | O_NONBLOCK);
    if (!file) {
        return file;
    }
    // A folder gives EISDIR, and a pipe or device gives EINVAL, before any byte is read.
    if (const auto regular = require_regular(*file); !regular) {
        return std::unexpected(regular.error());
    }
    return file;
}

std::expected<std::vector<std::uint8_t>, std::string>
read_bundle_file(int bundles, std::string_view bundle, std::string_view relative) {
    const auto file = open_bundle_file(bundles, bundle, relative);
    if (!file) {
        return std::unexpected(os_error_text(file.error()));
    }
    return read_whole_file(*file);
}

void remove_bundle_quietly(const std::filesystem::path& ota_root, std::string_view name) {
    if (const auto bundles = open_bundles(ota_root, false)) {
        (void)remove_tree_at(bundles->get(), name);
    }
}

void remove_unnamed_bundles(const std::filesystem::path& ota_root, const OtaState& state) {
    // Naming neither bundle, the state needs nothing in "bundles", so the whole folder, staging
    // folders included, is removed through the root.
    if (!state.active_bundle_hash && !state.pending_bundle_hash) {
        if (const auto root = open_store_root(ota_root, false)) {
            (void)remove_tree_at(root->get(), bundles_folder_name);
        }
        return;
    }
    const auto bundles = open_bundles(ota_root, false);
    if (!bundles) {
        return;
    }
    const auto names = folder_names(bundles->get());
    // When the entries cannot be listed, nothing is removed.
    if (!names) {
        return;
    }
    for (const auto& name : *names) {
        if (!names_bundle(state, name)) {
            (void)remove_tree_at(bundles->get(), name);
        }
    }
}

} // namespace zuvo::ota
