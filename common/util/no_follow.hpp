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

// What a folder is opened for.
enum class FolderUse {
    // Listing or changing it. A link in its place fails with ENOTDIR, as any other entry
    // that is not a folder does.
    read,
    // Only reaching what lies in it (O_PATH). A link in its place fails with ELOOP, as a
    // path through a link does, wherever it points and whether or not its target exists.
    pass,
};

// Opens the folder `name` (one name) inside the folder `at`.
std::expected<UniqueFd, int> open_folder_at(int at, std::string_view name,
                                            FolderUse use = FolderUse::read);

// Creates the folder `name` inside `at` when it is missing, then opens it as
// open_folder_at does.
std::expected<UniqueFd, int> make_folder_at(int at, std::string_view name, mode_t mode = 0755,
                                            FolderUse use = FolderUse::read);

// The folder that holds a path's last name, and that name ("." for the folder the path
// starts in): calls relative to the folder look nothing on the way up twice.
struct Parent {
    UniqueFd folder;
    std::string name;
};

// Walks the "/"-separated path `relative` below the folder `at` one name at a time, each
// folder on the way opened only to pass through. Empty names are skipped; a ".." fails with
// EXDEV, a NUL with EINVAL, a link on the way with ELOOP, a file on the way with ENOTDIR.
std::expected<Parent, int> open_parent_beneath(int at, std::string_view relative);

// As open_parent_beneath, but each folder on the way is made with `mode` when missing and
// opened as make_folder_at opens it: a link on the way fails with ENOTDIR.
std::expected<Parent, int> make_parent_beneath(int at, std::string_view relative,
                                               mode_t mode = 0755);

// Opens the path `relative` below `at` as open_parent_beneath walks it, with `flags` and
// `mode` for its last name (O_NOFOLLOW and O_CLOEXEC are added, so a link there fails with
// ELOOP). An empty path opens `at` itself.
std::expected<UniqueFd, int> open_beneath(int at, std::string_view relative, int flags,
                                          mode_t mode = 0);

// True when the entry `name` of the folder `at`, taken as it is (a link as the link), is the
// file or folder open as `fd`.
bool is_entry_of(int at, std::string_view name, int fd);

// True when the entry `name` of the folder `at` is a symbolic link.
bool is_link_at(int at, std::string_view name);

// The names in an open folder, "." and ".." left out.
std::expected<std::vector<std::string>, int> folder_names(int folder);

// Whether remove_at takes what lies in a folder with it.
enum class Removal { entry, tree };

// Removes the entry `name` of the folder `at`: a file or a link (never what it names) is
// unlinked, a folder removed when it is empty, or with `Removal::tree` emptied first: there
// an entry that cannot be removed does not keep the others, the first error is the result,
// and one gone meanwhile is no error. A missing `name` fails with ENOENT.
std::expected<void, int> remove_at(int at, std::string_view name, Removal removal);

// Removes the entry `name` of the folder `at` with everything below it, as remove_at does;
// a missing entry is no error.
std::expected<void, int> remove_tree_at(int at, std::string_view name);

} // namespace zuvo
