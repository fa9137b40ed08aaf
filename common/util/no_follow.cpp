#include "common/util/no_follow.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zuvo {

namespace {

// One name of a folder: not empty, no "/", not "." or "..".
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::expected<UniqueFd, int> opened(int fd) {
    if (fd < 0) {
        return std::unexpected(errno);
    }
    return UniqueFd(fd);
}

bool is_link(int at, const std::string& name) {
    struct stat info {};
    return ::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// open_folder_at without the check of the name, which a walk may hold as ".".
std::expected<UniqueFd, int> open_folder(int at, const std::string& name, FolderUse use) {
    const int access = use == FolderUse::pass ? O_PATH : O_RDONLY;
    auto folder = opened(::openat(at, name.c_str(), access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder && folder.error() == ENOTDIR && use == FolderUse::pass && is_link(at, name)) {
        return std::unexpected(ELOOP);
    }
    return folder;
}

// Walks the "/"-separated path to the folder that holds its last name. With `make`, each
// folder on the way is made with that mode when missing and opened as a folder to list, so
// a link there fails with ENOTDIR; without, it is opened only to pass through.
std::expected<Parent, int> walk_to_parent(int at, std::string_view relative,
                                          std::optional<mode_t> make) {
    std::vector<std::string_view> names;
    for (std::size_t start = 0; start <= relative.size();) {
        const auto end = std::min(relative.find('/', start), relative.size());
        if (const auto name = relative.substr(start, end - start); !name.empty()) {
            if (name == "..") {
                return std::unexpected(EXDEV);
            }
            // The system would end the name at a NUL and open another file.
            if (name.find('\0') != std::string_view::npos) {
                return std::unexpected(EINVAL);
            }
            names.push_back(name);
        }
        start = end + 1;
    }
    auto folder = opened(::fcntl(at, F_DUPFD_CLOEXEC, 0));
    if (!folder) {
        return std::unexpected(folder.error());
    }
    if (names.empty()) {
        return Parent{std::move(*folder), "."};
    }
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const std::string name(names[i]);
        if (make && ::mkdirat(folder->get(), name.c_str(), *make) != 0 && errno != EEXIST) {
            return std::unexpected(errno);
        }
        auto next = open_folder(folder->get(), name, make ? FolderUse::read : FolderUse::pass);
        if (!next) {
            return std::unexpected(next.error());
        }
        folder = std::move(next);
    }
    return Parent{std::move(*folder), std::string(names.back())};
}

} // namespace

std::expected<UniqueFd, int> open_folder_at(int at, std::string_view name, FolderUse use) {
    if (!is_plain_name(name)) {
        return std::unexpected(EINVAL);
    }
    return open_folder(at, std::string(name), use);
}

std::expected<UniqueFd, int> make_folder_at(int at, std::string_view name, mode_t mode,
                                            FolderUse use) {
    if (!is_plain_name(name)) {
        return std::unexpected(EINVAL);
    }
    if (::mkdirat(at, std::string(name).c_str(), mode) != 0 && errno != EEXIST) {
        return std::unexpected(errno);
    }
    return open_folder_at(at, name, use);
}

std::expected<Parent, int> open_parent_beneath(int at, std::string_view relative) {
    return walk_to_parent(at, relative, std::nullopt);
}

std::expected<Parent, int> make_parent_beneath(int at, std::string_view relative, mode_t mode) {
    return walk_to_parent(at, relative, mode);
}

std::expected<UniqueFd, int> open_beneath(int at, std::string_view relative, int flags,
                                          mode_t mode) {
    const auto parent = open_parent_beneath(at, relative);
    if (!parent) {
        return std::unexpected(parent.error());
    }
    return opened(
        ::openat(parent->folder.get(), parent->name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
}

bool is_entry_of(int at, std::string_view name, int fd) {
    struct stat entry {};
    struct stat open {};
    return is_plain_name(name) &&
           ::fstatat(at, std::string(name).c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && entry.st_dev == open.st_dev && entry.st_ino == open.st_ino;
}

bool is_link_at(int at, std::string_view name) {
    return is_plain_name(name) && is_link(at, std::string(name));
}

std::expected<std::vector<std::string>, int> folder_names(int folder) {
    // The stream owns a copy, so the caller keeps its descriptor for the calls relative to it.
    auto copy = opened(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!copy) {
        return std::unexpected(copy.error());
    }
    const auto close_dir = [](DIR* open) { ::closedir(open); };
    std::unique_ptr<DIR, decltype(close_dir)> dir(::fdopendir(copy->get()), close_dir);
    if (!dir) {
        return std::unexpected(errno);
    }
    (void)copy->release();
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return std::unexpected(errno);
            }
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
}

std::expected<void, int> remove_at(int at, std::string_view name, Removal removal) {
    if (!is_plain_name(name)) {
        return std::unexpected(EINVAL);
    }
    const std::string entry(name);
    struct stat info {};
    if (::fstatat(at, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::unexpected(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return ::unlinkat(at, entry.c_str(), 0) == 0 ? std::expected<void, int>{}
                                                     : std::unexpected(errno);
    }
    std::expected<void, int> outcome;
    if (removal == Removal::tree) {
        // Only the folder's own descriptor stays open while its entries go, so a deep tree
        // holds one per level. A folder swapped for a link fails to open instead of being
        // entered.
        const auto folder = open_folder_at(at, name);
        if (!folder) {
            return std::unexpected(folder.error());
        }
        const auto names = folder_names(folder->get());
        if (!names) {
            return std::unexpected(names.error());
        }
        for (const auto& inner : *names) {
            if (auto removed = remove_tree_at(folder->get(), inner); !removed && outcome) {
                outcome = removed;
            }
        }
    }
    if (::unlinkat(at, entry.c_str(), AT_REMOVEDIR) != 0 && outcome) {
        outcome = std::unexpected(errno);
    }
    return outcome;
}

std::expected<void, int> remove_tree_at(int at, std::string_view name) {
    auto removed = remove_at(at, name, Removal::tree);
    if (!removed && removed.error() == ENOENT) {
        return {};
    }
    return removed;
}

} // namespace zuvo
