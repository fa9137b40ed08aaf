/*
 * File reads and writes for the update store, built on POSIX calls against an open folder
 * descriptor. A write goes through open_for_writing, which will not write through a link or into a
 * file that is not regular. write_file_at then loops over partial writes, optionally syncs, and
 * checks the close. A read opens without following a link at the final name, checks that the file
 * is regular, and reads through read_whole_file in 64 KiB pieces. The size bound is checked both
 * before and during that read.
 */
#include "shell/src/ota/file_io.hpp"

#include "common/util/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuvo::ota {

namespace {

std::string last_error() {
    return os_error_text(errno);
}

// Opens the file for writing, emptied, without following a link at its name and without
// waiting: anything but a regular file or a folder there (a link, a pipe, a device; one
// planted, never one of ours) is removed first and the file made new in its place, so it
// is neither written through nor opened.
std::expected<UniqueFd, int> open_for_writing(int folder, const std::string& name) {
    // AT_SYMLINK_NOFOLLOW describes the entry itself, so a link reads as a link. A folder is left
    // alone, and the write-only open below fails on it.
    struct stat entry {};
    if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(entry.st_mode) && !S_ISDIR(entry.st_mode)) {
        // A failure shows in the open below.
        ::unlinkat(folder, name.c_str(), 0);
    }
    // There is no O_TRUNC: emptying waits until the file is known to be regular, so a device or
    // pipe found here is never truncated. O_NOFOLLOW fails on a link put here after the check.
    // O_NONBLOCK keeps a pipe from holding the open. The 0666 mode is reduced by the process
    // umask.
    constexpr int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    UniqueFd fd(::openat(folder, name.c_str(), flags, 0666));
    if (!fd.valid()) {
        return std::unexpected(errno);
    }
    // Something put there since the look above is not written to either.
    if (const auto regular = require_regular(fd); !regular) {
        return std::unexpected(regular.error());
    }
    if (::ftruncate(fd.get(), 0) != 0) {
        return std::unexpected(errno);
    }
    return fd;
}

// The folder that holds the path, opened as it is.
std::expected<UniqueFd, std::string> open_parent(const std::filesystem::path& path) {
    // A bare file name gets "." as its folder, the current one.
    const auto parent = path.has_parent_path() ? path.parent_path() : ".";
    UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        return std::unexpected(last_error());
    }
    return folder;
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string>
read_regular_file(const std::filesystem::path& path) {
    // SIZE_MAX sets no size bound, and AT_FDCWD resolves the path from the current folder.
    // O_NOFOLLOW covers only the last name, so links in earlier components are followed.
    return read_regular_file_at(AT_FDCWD, path.native(), SIZE_MAX);
}

std::expected<void, int> require_regular(const UniqueFd& file) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return std::unexpected(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string>
read_regular_file_at(int folder, std::string_view name, std::size_t max_size) {
    UniqueFd fd(::openat(folder, std::string(name).c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return std::unexpected(last_error());
    }
    if (const auto regular = require_regular(fd); !regular) {
        return std::unexpected(os_error_text(regular.error()));
    }
    return read_whole_file(fd, max_size);
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const UniqueFd& file,
                                                                      std::size_t max_size) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return std::unexpected(last_error());
    }
    if (S_ISDIR(info.st_mode)) {
        return std::unexpected(os_error_text(EISDIR));
    }
    const auto too_large = [] { return std::unexpected(os_error_text(EFBIG)); };
    // The size is checked before reading: with max_size 1000, a 2000-byte file fails with EFBIG at
    // once.
    if (static_cast<std::uint64_t>(info.st_size) > max_size) {
        return too_large();
    }
    std::vector<std::uint8_t> bytes;
    // st_size only sizes the reservation; the loop reads until end of file, so a file that reports
    // 0 bytes is still read whole.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const auto count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A read cut short by a signal is retried instead of failing.
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        if (count == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
        // The file may grow while it is read.
        if (bytes.size() > max_size) {
            return too_large();
        }
    }
}

std::expected<void, std::string> write_file_at(int folder, std::string_view name,
                                               std::span<const std::uint8_t> bytes, bool durable) {
    auto opened = open_for_writing(folder, std::string(name));
    if (!opened) {
        return std::unexpected(os_error_text(opened.error()));
    }
    UniqueFd fd = std::move(*opened);
    // A write may be partial; for example, with 100 bytes and 60 written, the next pass writes the
    // remaining 40.
    while (!bytes.empty()) {
        const auto written = ::write(fd.get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    // With `durable`, the data is flushed to disk before the close, so a success means the bytes
    // are stored.
    if (durable && ::fsync(fd.get()) != 0) {
        return std::unexpected(last_error());
    }
    // The close's result is checked, so an error the system reports only at close still fails the
    // write.
    if (fd.close() != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<void, std::string> write_file_durably(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes) {
    const auto folder = open_parent(path);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // Links on the way to the folder are followed; only the final name is guarded by
    // open_for_writing.
    return write_file_at(folder->get(), path.filename().string(), bytes, true);
}

void sync_folder(const UniqueFd& folder) {
    // A failed sync is ignored, and an invalid descriptor is skipped.
    if (folder.valid()) {
        ::fsync(folder.get());
    }
}

void remove_all_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    // The error_code overload reports failures through `ignored` instead of throwing, so a partial
    // removal ends quietly.
    std::filesystem::remove_all(path, ignored);
}

} // namespace zuvo::ota
