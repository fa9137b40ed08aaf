#include "appshell/plugins/fs/file_operations.hpp"

#include "common/json/writer.hpp"
#include "common/util/os_error.hpp"
#include "common/util/unique_fd.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace appshell {
namespace {

namespace fs = std::filesystem;
namespace json = zuvo::json;

std::string failed(std::string_view action, std::string_view shown, int error) {
    return fmt::format("failed to {} {}: {}", action, shown, zuvo::os_error_text(error));
}

// The names below the scope's folder, from the top.
std::vector<std::string> names_of(const fs::path& relative) {
    std::vector<std::string> names;
    for (const auto& name : relative) {
        names.push_back(name.string());
    }
    return names;
}

// Only plain files are read or written whole.
std::expected<void, std::string> regular_file(const zuvo::UniqueFd& file, std::string_view action,
                                              std::string_view shown) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return std::unexpected(failed(action, shown, errno));
    }
    if (S_ISDIR(info.st_mode)) {
        return std::unexpected(failed(action, shown, EISDIR));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(fmt::format("failed to {} {}: not a regular file", action, shown));
    }
    return {};
}

// The scope's folder; links in its own path are the system's and are followed.
std::expected<zuvo::UniqueFd, int> open_root(const fs::path& root) {
    zuvo::UniqueFd opened(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid()) {
        return std::unexpected(errno);
    }
    return opened;
}

// A folder inside `folder`, never through a link: a link there fails with the error of a path
// with too many links, wherever it points and whether or not its target exists.
std::expected<zuvo::UniqueFd, int> open_folder_at(const zuvo::UniqueFd& folder,
                                                  const std::string& name) {
    zuvo::UniqueFd opened(
        ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.valid()) {
        return opened;
    }
    int error = errno;
    struct stat info {};
    if (error == ENOTDIR &&
        ::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
        error = ELOOP;
    }
    return std::unexpected(error);
}

// The folder that holds a path's last name, and that name ("." for the scope's folder
// itself): the operations act relative to the folder, so nothing on the way is looked up
// twice.
struct Parent {
    zuvo::UniqueFd folder;
    std::string name;
};

std::expected<Parent, int> open_parent(const ScopedPath& path) {
    auto folder = open_root(path.root);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    std::vector<std::string> names = names_of(path.relative);
    if (names.empty()) {
        return Parent{std::move(*folder), "."};
    }
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        auto next = open_folder_at(*folder, names[i]);
        if (!next) {
            return std::unexpected(next.error());
        }
        folder = std::move(next);
    }
    return Parent{std::move(*folder), std::move(names.back())};
}

// Opens the path's last name as a file, refusing a link there.
std::expected<zuvo::UniqueFd, int> open_file(const ScopedPath& path, int flags, mode_t mode = 0) {
    auto parent = open_parent(path);
    if (!parent) {
        return std::unexpected(parent.error());
    }
    zuvo::UniqueFd file(
        ::openat(parent->folder.get(), parent->name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file.valid()) {
        return std::unexpected(errno);
    }
    return file;
}

// What lies at the path itself: a link there is reported as the link.
std::expected<struct stat, int> look_at(const ScopedPath& path) {
    auto parent = open_parent(path);
    if (!parent) {
        return std::unexpected(parent.error());
    }
    struct stat info {};
    if (::fstatat(parent->folder.get(), parent->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::unexpected(errno);
    }
    return info;
}

struct CloseDir {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

// A folder's entries, read through a copy of its descriptor that the stream owns, so the
// walk keeps the original for the calls relative to it.
class FolderEntries {
  public:
    static std::expected<FolderEntries, int> open(const zuvo::UniqueFd& folder) {
        zuvo::UniqueFd copy(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
        if (!copy.valid()) {
            return std::unexpected(errno);
        }
        DIR* stream = ::fdopendir(copy.get());
        if (stream == nullptr) {
            return std::unexpected(errno);
        }
        (void)copy.release(); // the stream closes it now
        return FolderEntries(stream);
    }

    // The next name other than "." and "..", null at the end; valid until the next call.
    std::expected<const char*, int> next() {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(stream_.get());
            if (entry == nullptr) {
                if (errno != 0) {
                    return std::unexpected(errno);
                }
                return nullptr;
            }
            std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                return entry->d_name;
            }
        }
    }

  private:
    explicit FolderEntries(DIR* stream) : stream_(stream) {}

    std::unique_ptr<DIR, CloseDir> stream_;
};

std::expected<void, int> done(int result) {
    if (result != 0) {
        return std::unexpected(errno);
    }
    return {};
}

std::expected<void, int> remove_at(const zuvo::UniqueFd& folder, const char* name, bool recursive);

// Depth first, on descriptors only: no path is looked up again mid-walk, a link inside is
// removed as a link, and a folder swapped for a link fails to open instead of being entered.
std::expected<void, int> remove_contents(const zuvo::UniqueFd& folder) {
    auto entries = FolderEntries::open(folder);
    if (!entries) {
        return std::unexpected(entries.error());
    }
    for (;;) {
        auto name = entries->next();
        if (!name) {
            return std::unexpected(name.error());
        }
        if (*name == nullptr) {
            return {};
        }
        if (auto removed = remove_at(folder, *name, true); !removed) {
            return removed;
        }
    }
}

// A file or link is unlinked; a folder is removed when empty, or emptied first with
// `recursive`.
std::expected<void, int> remove_at(const zuvo::UniqueFd& folder, const char* name, bool recursive) {
    struct stat info {};
    if (::fstatat(folder.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::unexpected(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return done(::unlinkat(folder.get(), name, 0));
    }
    if (recursive) {
        zuvo::UniqueFd inner(
            ::openat(folder.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.valid()) {
            return std::unexpected(errno);
        }
        if (auto emptied = remove_contents(inner); !emptied) {
            return emptied;
        }
    }
    return done(::unlinkat(folder.get(), name, AT_REMOVEDIR));
}

std::int64_t milliseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

} // namespace

std::expected<bool, std::string> path_exists(const ScopedPath& path, std::string_view shown) {
    auto info = look_at(path);
    if (info) {
        return true;
    }
    if (info.error() == ENOENT || info.error() == ENOTDIR) {
        return false;
    }
    return std::unexpected(failed("look at", shown, info.error()));
}

std::expected<std::string, std::string> read_whole_file(const ScopedPath& path,
                                                        std::string_view shown) {
    // Non-blocking, so that a pipe without a writer cannot hold the call.
    auto file = open_file(path, O_RDONLY | O_NONBLOCK);
    if (!file) {
        return std::unexpected(failed("read", shown, file.error()));
    }
    if (auto kind = regular_file(*file, "read", shown); !kind) {
        return std::unexpected(kind.error());
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(file->get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(failed("read", shown, errno));
        }
        if (got == 0) {
            return bytes;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > max_file_size) {
            return std::unexpected(fmt::format("file is too large to read: {} (more than {} bytes)",
                                               shown, max_file_size));
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::expected<void, std::string> write_whole_file(const ScopedPath& path, std::string_view shown,
                                                  std::string_view bytes) {
    auto file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0666);
    if (!file) {
        return std::unexpected(failed("write", shown, file.error()));
    }
    if (auto kind = regular_file(*file, "write", shown); !kind) {
        return std::unexpected(kind.error());
    }
    while (!bytes.empty()) {
        ssize_t put = ::write(file->get(), bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(failed("write", shown, errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
}

std::expected<void, std::string> remove_path(const ScopedPath& path, std::string_view shown,
                                             bool recursive) {
    if (path.relative.empty()) {
        return std::unexpected(not_in_scope(shown));
    }
    auto parent = open_parent(path);
    if (!parent) {
        return std::unexpected(failed("remove", shown, parent.error()));
    }
    if (auto removed = remove_at(parent->folder, parent->name.c_str(), recursive); !removed) {
        return std::unexpected(failed("remove", shown, removed.error()));
    }
    return {};
}

std::expected<void, std::string> make_directory(const ScopedPath& path, std::string_view shown) {
    auto parent = open_parent(path);
    if (!parent) {
        return std::unexpected(failed("create directory", shown, parent.error()));
    }
    if (::mkdirat(parent->folder.get(), parent->name.c_str(), 0777) != 0) {
        return std::unexpected(failed("create directory", shown, errno));
    }
    return {};
}

std::expected<void, std::string> make_directories(const ScopedPath& path, std::string_view shown,
                                                  const FileScope& scope) {
    auto failure = [shown](int error) {
        return std::unexpected(failed("create directory", shown, error));
    };
    auto folder = open_root(path.root);
    if (!folder) {
        return failure(folder.error());
    }
    const std::vector<std::string> names = names_of(path.relative);
    // Down through the folders there are; a file or a link at the end is what stands in the
    // folder's place.
    std::size_t missing = 0;
    for (; missing < names.size(); ++missing) {
        auto next = open_folder_at(*folder, names[missing]);
        if (!next) {
            const bool last = missing + 1 == names.size();
            if (next.error() == ENOENT) {
                break;
            }
            return failure(
                last && (next.error() == ENOTDIR || next.error() == ELOOP) ? EEXIST : next.error());
        }
        folder = std::move(next);
    }
    // Every folder to make must be admitted, before the first is made.
    ScopedPath step{path.root, {}};
    for (std::size_t i = 0; i < names.size(); ++i) {
        step.relative /= names[i];
        if (i >= missing && !scope.admits(step)) {
            return std::unexpected(not_in_scope(step.full().string()));
        }
    }
    for (std::size_t i = missing; i < names.size(); ++i) {
        if (::mkdirat(folder->get(), names[i].c_str(), 0777) != 0 && errno != EEXIST) {
            return failure(errno);
        }
        auto next = open_folder_at(*folder, names[i]);
        if (!next) {
            return failure(next.error());
        }
        folder = std::move(next);
    }
    return {};
}

std::expected<std::string, std::string> stat_json(const ScopedPath& path, std::string_view shown,
                                                  LastLink last_link) {
    auto info = look_at(path);
    if (!info) {
        return std::unexpected(failed("look at", shown, info.error()));
    }
    if (last_link == LastLink::refuse && S_ISLNK(info->st_mode)) {
        return std::unexpected(failed("look at", shown, ELOOP));
    }
    json::Object o;
    o.push_back({"isFile", S_ISREG(info->st_mode)});
    o.push_back({"isDirectory", S_ISDIR(info->st_mode)});
    o.push_back({"isSymlink", S_ISLNK(info->st_mode)});
    o.push_back({"size", static_cast<std::uint64_t>(info->st_size)});
    o.push_back({"mtime", milliseconds(info->st_mtim)});
    o.push_back({"atime", milliseconds(info->st_atim)});
    o.push_back({"birthtime", nullptr});
    o.push_back({"readonly", (info->st_mode & 0222) == 0});
    return json::to_json(json::Value(std::move(o)));
}

} // namespace appshell
