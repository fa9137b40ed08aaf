#include "appshell/plugins/fs/file_operations.hpp"

#include "common/json/writer.hpp"
#include "common/util/no_follow.hpp"
#include "common/util/os_error.hpp"
#include "common/util/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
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

// Only plain files are read or written whole, and only ones of a single name: another name of a
// file in the shared temporary folder may be anyone's file anywhere (a hard link needs no right
// to the file where the system does not protect them).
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
    if (info.st_nlink > 1) {
        return std::unexpected(
            fmt::format("failed to {} {}: the file has more than one hard link", action, shown));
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

// The folder that holds the path's last name, and that name ("." for the scope's folder).
std::expected<zuvo::Parent, int> open_parent(const ScopedPath& path) {
    auto root = open_root(path.root);
    if (!root) {
        return std::unexpected(root.error());
    }
    return zuvo::open_parent_beneath(root->get(), path.relative.string());
}

// Opens the path's last name as a file, refusing a link there.
std::expected<zuvo::UniqueFd, int> open_file(const ScopedPath& path, int flags, mode_t mode = 0) {
    auto root = open_root(path.root);
    if (!root) {
        return std::unexpected(root.error());
    }
    return zuvo::open_beneath(root->get(), path.relative.string(), flags, mode);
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
    // Emptied only once it is known to be a file that may be written.
    auto file = open_file(path, O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
    if (!file) {
        return std::unexpected(failed("write", shown, file.error()));
    }
    if (auto kind = regular_file(*file, "write", shown); !kind) {
        return std::unexpected(kind.error());
    }
    if (::ftruncate(file->get(), 0) != 0) {
        return std::unexpected(failed("write", shown, errno));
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
    const auto removal = recursive ? zuvo::Removal::tree : zuvo::Removal::entry;
    if (auto removed = zuvo::remove_at(parent->folder.get(), parent->name, removal); !removed) {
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
        auto next = zuvo::open_folder_at(folder->get(), names[missing], zuvo::FolderUse::pass);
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
    if (auto refused = scope.first_refused_on_the_way(path, missing)) {
        return std::unexpected(not_in_scope(refused->full().string()));
    }
    for (std::size_t i = missing; i < names.size(); ++i) {
        auto next = zuvo::make_folder_at(folder->get(), names[i], 0777, zuvo::FolderUse::pass);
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
