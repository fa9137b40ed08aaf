// What the file commands do, on paths that the scope has admitted.
//
// Each takes the admitted path and the path as the page gave it, which the error texts name.
// Each walks from the scope's folder down to the path one name at a time and follows no
// symbolic link on the way, not even one that appeared after the scope check: the operation
// fails instead, as the system fails a path with too many links, whatever the link points at.
// Reads, writes and stat refuse a link as the last name too; the others act on such a link
// itself.
#pragma once

#include "appshell/plugins/fs/fs_scope.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace appshell {

// Whole files are held in memory: larger ones are refused.
constexpr std::size_t max_file_size = 16 * 1024 * 1024;

// Whether anything, a link included, lies at the path.
std::expected<bool, std::string> path_exists(const ScopedPath& path, std::string_view shown);
// The file's bytes.
std::expected<std::string, std::string> read_whole_file(const ScopedPath& path,
                                                        std::string_view shown);
// Creates the file or replaces its content; the folder must exist.
std::expected<void, std::string> write_whole_file(const ScopedPath& path, std::string_view shown,
                                                  std::string_view bytes);
// A file, a link (not its target) or an empty folder; with `recursive` a folder and all in it.
// The scope's folder itself is never removed.
std::expected<void, std::string> remove_path(const ScopedPath& path, std::string_view shown,
                                             bool recursive);
// One folder, whose parent must exist.
std::expected<void, std::string> make_directory(const ScopedPath& path, std::string_view shown);
// The folder, a path the scope admitted, and every missing one on the way to it, each of which
// the scope must admit; none is made when one is not. A folder already there is success.
std::expected<void, std::string> make_directories(const ScopedPath& path, std::string_view shown,
                                                  const FileScope& scope);

// Whether stat refuses a link as the last name (stat) or describes it (lstat).
enum class LastLink { refuse, describe };

// Of what lies at the path:
// `{isFile, isDirectory, isSymlink, size, mtime, atime, birthtime, readonly}`, times in
// milliseconds since 1970 (birthtime null: the system does not keep it).
std::expected<std::string, std::string> stat_json(const ScopedPath& path, std::string_view shown,
                                                  LastLink last_link);

} // namespace appshell
