#include "common/util/no_follow.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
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

} // namespace

std::expected<UniqueFd, int> open_folder_at(int at, std::string_view name) {
    if (!is_plain_name(name)) {
        return std::unexpected(EINVAL);
    }
    return opened(
        ::openat(at, std::string(name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::expected<UniqueFd, int> make_folder_at(int at, std::string_view name, mode_t mode) {
    if (!is_plain_name(name)) {
        return std::unexpected(EINVAL);
    }
    if (::mkdirat(at, std::string(name).c_str(), mode) != 0 && errno != EEXIST) {
        return std::unexpected(errno);
    }
    return open_folder_at(at, name);
}

std::expected<UniqueFd, int> open_beneath(int at, std::string_view relative, int flags) {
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
    if (names.empty()) {
        return opened(::openat(at, ".", flags | O_NOFOLLOW | O_CLOEXEC));
    }
    UniqueFd folder;
    int current = at;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        auto next = opened(::openat(current, std::string(names[i]).c_str(),
                                    O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            return next;
        }
        folder = std::move(*next);
        current = folder.get();
    }
    return opened(
        ::openat(current, std::string(names.back()).c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

bool is_entry_of(int at, std::string_view name, int fd) {
    struct stat entry {};
    struct stat open {};
    return is_plain_name(name) &&
           ::fstatat(at, std::string(name).c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &open) == 0 && entry.st_dev == open.st_dev && entry.st_ino == open.st_ino;
}

std::expected<std::vector<std::string>, int> folder_names(int folder) {
    const int listed = ::dup(folder);
    if (listed < 0) {
        return std::unexpected(errno);
    }
    const auto close_dir = [](DIR* open) { ::closedir(open); };
    std::unique_ptr<DIR, decltype(close_dir)> dir(::fdopendir(listed), close_dir);
    if (!dir) {
        const int error = errno;
        ::close(listed);
        return std::unexpected(error);
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

std::expected<void, int> remove_tree_at(int at, std::string_view name) {
    if (!is_plain_name(name)) {
        return std::unexpected(EINVAL);
    }
    const std::string entry(name);
    struct stat info {};
    if (::fstatat(at, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? std::expected<void, int>{} : std::unexpected(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return ::unlinkat(at, entry.c_str(), 0) == 0 ? std::expected<void, int>{}
                                                     : std::unexpected(errno);
    }
    // Only the folder's own descriptor stays open while its entries go, so a deep tree
    // holds one per level.
    auto folder = open_folder_at(at, name);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    auto names = folder_names(folder->get());
    if (!names) {
        return std::unexpected(names.error());
    }
    std::expected<void, int> outcome;
    for (const auto& inner : *names) {
        if (auto removed = remove_tree_at(folder->get(), inner); !removed && outcome) {
            outcome = removed;
        }
    }
    folder->reset();
    if (::unlinkat(at, entry.c_str(), AT_REMOVEDIR) != 0 && outcome) {
        outcome = std::unexpected(errno);
    }
    return outcome;
}

} // namespace zuvo
