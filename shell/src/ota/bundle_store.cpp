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

std::expected<UniqueFd, int> open_root(const std::filesystem::path& ota_root) {
    UniqueFd root(::open(ota_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        return std::unexpected(errno);
    }
    return root;
}

} // namespace

std::expected<UniqueFd, int> open_bundles(const std::filesystem::path& ota_root, bool make) {
    if (make) {
        // The root and what lies above it are the user's data folder, taken as they are.
        std::error_code error;
        std::filesystem::create_directories(ota_root, error);
        if (error) {
            return std::unexpected(error.value());
        }
    }
    const auto root = open_root(ota_root);
    if (!root) {
        return std::unexpected(root.error());
    }
    auto bundles = make ? make_folder_at(root->get(), bundles_folder_name)
                        : open_folder_at(root->get(), bundles_folder_name);
    if (!bundles && bundles.error() == ENOTDIR && is_link_at(root->get(), bundles_folder_name)) {
        return std::unexpected(ELOOP);
    }
    return bundles;
}

bool is_damaged_store(int error) {
    return error == ELOOP;
}

std::expected<UniqueFd, int> open_bundle_file(int bundles, std::string_view bundle,
                                              std::string_view relative) {
    std::string path = std::string(bundle) + "/" + std::string(relative);
    std::ranges::replace(path, '\\', '/');
    // Non-blocking, so that a pipe in the bundle cannot hold the open.
    auto file = open_beneath(bundles, path, O_RDONLY | O_NONBLOCK);
    if (!file) {
        return file;
    }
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

void remove_bundles_quietly(const std::filesystem::path& ota_root) {
    if (const auto root = open_root(ota_root)) {
        (void)remove_tree_at(root->get(), bundles_folder_name);
    }
}

void remove_bundle_quietly(const std::filesystem::path& ota_root, std::string_view name) {
    if (const auto bundles = open_bundles(ota_root, false)) {
        (void)remove_tree_at(bundles->get(), name);
    }
}

} // namespace zuvo::ota
