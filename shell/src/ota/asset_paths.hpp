#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Where a manifest's file goes and where it is fetched from.
namespace zuvo::ota {

// True when the text holds a control character (U+0000 to U+001F, U+007F to U+009F).
// No name taken from a manifest may hold one: the file system and the HTTP client end
// a name at a NUL, so the text before it would name another file or address.
bool has_control_character(std::string_view text);

// The text rules for a manifest path: no "..", no leading "/", no "\", no control
// character. Gives "Invalid asset path in manifest: {}" otherwise.
std::expected<void, std::string> check_asset_path(std::string_view path);

// Joins a "/"-separated manifest path to a folder as the product's platform does: a
// path that begins with a drive ("C:x") replaces the folder instead of extending it.
std::filesystem::path join_asset_path(const std::filesystem::path& folder, std::string_view path);

// True when `path` lies inside `folder`, compared component by component.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The extension the file's address carries: the text after the last dot of the last
// component; none without a dot or with only a leading one; empty for a trailing dot.
std::optional<std::string_view> address_extension(std::string_view path);

// assets_url, "/", the digest, then "." and the extension when there is one.
std::string asset_address(std::string_view assets_url, std::string_view hash,
                          std::string_view path);

} // namespace zuvo::ota
