/*
 * Checks that the page's path text is absolute and holds no NUL before handing it to
 * normalize_path for the plain-name cleanup.
 */
#include "appshell/plugins/fs/plain_path.hpp"

#include "appshell/plugins/path/path_text.hpp"

#include <fmt/format.h>

namespace appshell {

std::expected<std::filesystem::path, std::string> plain_path(std::string_view path) {
    if (!path_is_absolute(path)) {
        return std::unexpected(fmt::format("path must be absolute: {}", path));
    }
    if (path.find('\0') != std::string_view::npos) {
        return std::unexpected(fmt::format("path must not contain a NUL character: {}", path));
    }
    return normalize_path(path);
}

} // namespace appshell
