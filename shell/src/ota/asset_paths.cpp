/*
 * Checks and resolves the asset paths that a bundle manifest names. check_asset_path rejects a
 * path with "..", a leading slash, a backslash or a control character. join_asset_path appends the
 * path's slash-separated parts to a folder. is_inside tests whether one path's components begin
 * with another's. asset_address turns a hash and the path's extension into an address.
 */
#include "shell/src/ota/asset_paths.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace zuvo::ota {

namespace {

bool begins_with_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

} // namespace

bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) {
            return true;
        }
    }
    return false;
}

std::expected<void, std::string> check_asset_path(std::string_view path) {
    if (path.find("..") != std::string_view::npos || path.starts_with('/') ||
        path.find('\\') != std::string_view::npos || has_control_character(path)) {
        return std::unexpected(fmt::format("Invalid asset path in manifest: {}", path));
    }
    return {};
}

std::filesystem::path join_asset_path(const std::filesystem::path& folder, std::string_view path) {
    // A path such as "C:x" starts from an empty path, so the result does not begin with the
    // folder.
    std::filesystem::path joined = begins_with_drive(path) ? std::filesystem::path() : folder;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        // Empty parts are skipped, so "a//b/" gives folder/a/b.
        if (end > start) {
            joined /= path.substr(start, end - start);
        }
        start = end + 1;
    }
    return joined;
}

bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (const auto& component : folder) {
        // Components are compared as written, without normalising, and a path equal to the folder
        // counts as inside it.
        if (p == path.end() || *p != component) {
            return false;
        }
        ++p;
    }
    return true;
}

std::optional<std::string_view> address_extension(std::string_view path) {
    const auto slash = path.rfind('/');
    const auto last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    // A dot at the start, as in ".env", is not an extension. For "a.tar.gz", the extension is
    // "gz".
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    return last.substr(dot + 1);
}

std::string asset_address(std::string_view assets_url, std::string_view hash,
                          std::string_view path) {
    const auto extension = address_extension(path);
    // With assets_url "u" and hash "h", "img/logo.png" gives "u/h.png" and "LICENSE" gives "u/h".
    return extension ? fmt::format("{}/{}.{}", assets_url, hash, *extension)
                     : fmt::format("{}/{}", assets_url, hash);
}

} // namespace zuvo::ota
