#include "appshell/plugins/fs/file_operations.hpp"

#include "common/json/writer.hpp"
#include "common/util/os_error.hpp"
#include "common/util/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace appshell {
namespace {

namespace json = zuvo::json;

std::string failed(std::string_view action, std::string_view shown, int error) {
    return fmt::format("failed to {} {}: {}", action, shown, zuvo::os_error_text(error));
}

// Opens a path that resolve_path produced, refusing any symbolic link on the way: one swapped
// in after the check fails the open instead of leading out of the scope. Where the system
// lacks the call, the last component is still not followed.
int open_resolved(const fs::path& path, int flags, mode_t mode = 0) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd < 0 && errno == ENOSYS) {
        return ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    return static_cast<int>(fd);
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

std::int64_t milliseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}

} // namespace

std::expected<bool, std::string> path_exists(const fs::path& path, std::string_view shown) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        return true;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    }
    return std::unexpected(failed("look at", shown, errno));
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path,
                                                        std::string_view shown) {
    // Non-blocking, so that a pipe without a writer cannot hold the call.
    zuvo::UniqueFd file(open_resolved(path, O_RDONLY | O_NONBLOCK));
    if (!file.valid()) {
        return std::unexpected(failed("read", shown, errno));
    }
    if (auto kind = regular_file(file, "read", shown); !kind) {
        return std::unexpected(kind.error());
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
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

std::expected<void, std::string> write_whole_file(const fs::path& path, std::string_view shown,
                                                  std::string_view bytes) {
    zuvo::UniqueFd file(open_resolved(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0666));
    if (!file.valid()) {
        return std::unexpected(failed("write", shown, errno));
    }
    if (auto kind = regular_file(file, "write", shown); !kind) {
        return std::unexpected(kind.error());
    }
    while (!bytes.empty()) {
        ssize_t put = ::write(file.get(), bytes.data(), bytes.size());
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

std::expected<void, std::string> remove_path(const fs::path& path, std::string_view shown,
                                             bool recursive) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::unexpected(failed("remove", shown, errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        if (::unlink(path.c_str()) != 0) {
            return std::unexpected(failed("remove", shown, errno));
        }
        return {};
    }
    if (!recursive) {
        if (::rmdir(path.c_str()) != 0) {
            return std::unexpected(failed("remove", shown, errno));
        }
        return {};
    }
    // Links inside are removed as links; their targets stay.
    std::error_code error;
    fs::remove_all(path, error);
    if (error) {
        return std::unexpected(failed("remove", shown, error.value()));
    }
    return {};
}

std::expected<void, std::string> make_directory(const fs::path& path, std::string_view shown) {
    if (::mkdir(path.c_str(), 0777) != 0) {
        return std::unexpected(failed("create directory", shown, errno));
    }
    return {};
}

std::expected<std::string, std::string> stat_json(const fs::path& path, std::string_view shown) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::unexpected(failed("look at", shown, errno));
    }
    json::Object o;
    o.push_back({"isFile", S_ISREG(info.st_mode)});
    o.push_back({"isDirectory", S_ISDIR(info.st_mode)});
    o.push_back({"isSymlink", S_ISLNK(info.st_mode)});
    o.push_back({"size", static_cast<std::uint64_t>(info.st_size)});
    o.push_back({"mtime", milliseconds(info.st_mtim)});
    o.push_back({"atime", milliseconds(info.st_atim)});
    o.push_back({"birthtime", nullptr});
    o.push_back({"readonly", (info.st_mode & 0222) == 0});
    return json::to_json(json::Value(std::move(o)));
}

} // namespace appshell
