#pragma once

#include <span>
#include <string>
#include <string_view>

namespace appshell {

// Lexical path arithmetic on "/"-separated texts; nothing touches the disk.

// Drops empty and "." parts and resolves ".." against the part before it ("..",
// kept at the front of a relative path, dropped at the root). Empty gives ".".
std::string normalize_path(std::string_view path);
// The non-empty parts joined by "/", then normalised; no parts give ".".
std::string join_paths(std::span<const std::string> parts);
// The parts from the right up to the first absolute one, on top of `base` when
// none is, normalised.
std::string resolve_paths(std::span<const std::string> parts, std::string_view base);
// The last part (trailing "/" ignored), without `suffix` when it ends in it and is
// longer than it.
std::string path_basename(std::string_view path, std::string_view suffix = {});
// Everything before the last part: "/" for a part under the root, "." for one
// without a folder.
std::string path_dirname(std::string_view path);
// The last part's extension without its dot; "" when it has none (".profile" has none).
std::string path_extname(std::string_view path);
bool path_is_absolute(std::string_view path);

} // namespace appshell
