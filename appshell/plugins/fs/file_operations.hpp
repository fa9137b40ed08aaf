// What the file commands do, on paths that the scope has already admitted.
//
// Each takes the resolved path to act on and the path as the page gave it, which the error
// texts name. None follows a symbolic link in place of a folder on the way, not even one that
// appeared after the path was resolved: the operation fails instead. Reads and writes refuse a
// link as the last component too; the others act on such a link itself.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace appshell {

namespace fs = std::filesystem;

// Whole files are held in memory: larger ones are refused.
constexpr std::size_t max_file_size = 16 * 1024 * 1024;

// Whether anything, a link included, lies at the path.
std::expected<bool, std::string> path_exists(const fs::path& path, std::string_view shown);
// The file's bytes.
std::expected<std::string, std::string> read_whole_file(const fs::path& path,
                                                        std::string_view shown);
// Creates the file or replaces its content; the folder must exist.
std::expected<void, std::string> write_whole_file(const fs::path& path, std::string_view shown,
                                                  std::string_view bytes);
// A file, a link (not its target) or an empty folder; with `recursive` a folder and all in it.
std::expected<void, std::string> remove_path(const fs::path& path, std::string_view shown,
                                             bool recursive);
// One folder, whose parent must exist.
std::expected<void, std::string> make_directory(const fs::path& path, std::string_view shown);
// Of what lies at the path itself (a link there as the link):
// `{isFile, isDirectory, isSymlink, size, mtime, atime, birthtime, readonly}`, times in
// milliseconds since 1970 (birthtime null: the system does not keep it).
std::expected<std::string, std::string> stat_json(const fs::path& path, std::string_view shown);

} // namespace appshell
