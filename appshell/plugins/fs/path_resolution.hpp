// Where a path really leads, as the system would walk it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace appshell {

// Whether a symbolic link as the last component is followed (read, write, stat) or is itself
// the object (remove, lstat).
enum class LastLink { follow, keep };

// The absolute path without ".", "..", or symbolic links: each component is looked at in
// turn, links (dangling ones too) are replaced by their targets, and ".." steps back from
// where a link led. From the first component that does not exist on, the rest is taken as it
// stands, so a file about to be written resolves through its existing parent. Fails for a
// relative path, a link loop, or a component that cannot be looked at.
std::expected<std::filesystem::path, std::string> resolve_path(const std::filesystem::path& path,
                                                               LastLink last_link);

} // namespace appshell
