#pragma once

#include "common/util/unique_fd.hpp"

#include <expected>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// File work relative to an open folder that never follows a symbolic link: a link planted
// where a folder or file of ours should be is an error (or, on removal, is removed itself),
// so it cannot lead the work anywhere else. Errors are errno values.
namespace zuvo {

// A name holding "/" or NUL, or "." or "..", fails with EINVAL where one name is asked for.

// Opens the folder `name` (one name) inside the folder `at`. A link there fails
// with ENOTDIR, as any other entry that is not a folder does.
std::expected<UniqueFd, int> open_folder_at(int at, std::string_view name);

// Creates the folder `name` inside `at` when it is missing, then opens it as
// open_folder_at does.
std::expected<UniqueFd, int> make_folder_at(int at, std::string_view name, mode_t mode = 0755);

// Opens the "/"-separated path `relative` below the folder `at`, one name at a time, with
// `flags` for its last name (O_NOFOLLOW and O_CLOEXEC are added). Empty names are skipped;
// a ".." fails with EXDEV, a NUL with EINVAL, a link anywhere on the way with ENOTDIR or
// ELOOP. An empty path opens `at` itself.
std::expected<UniqueFd, int> open_beneath(int at, std::string_view relative, int flags);

// True when the entry `name` of the folder `at`, taken as it is (a link as the link), is the
// file or folder open as `fd`.
bool is_entry_of(int at, std::string_view name, int fd);

// The names in an open folder, "." and ".." left out.
std::expected<std::vector<std::string>, int> folder_names(int folder);

// Removes the entry `name` of the folder `at` with everything below it; a link is removed,
// never followed. A missing entry is no error.
std::expected<void, int> remove_tree_at(int at, std::string_view name);

} // namespace zuvo
