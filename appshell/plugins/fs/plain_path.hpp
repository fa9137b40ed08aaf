// The page's path as plain names, before anything on disk is looked at.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace appshell {

// The absolute path with "." and empty names dropped and each ".." taking back the name
// before it ("/.." stays "/"). Nothing on disk is looked at, and later no link is followed
// either, so the folder a ".." leads back to is always the one named before it. Fails for a
// relative path, and for one holding a NUL character, at which the system would cut it short.
std::expected<std::filesystem::path, std::string> plain_path(std::string_view path);

} // namespace appshell
