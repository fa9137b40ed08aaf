#include "shell/src/ota/file_io.hpp"

#include "common/util/os_error.hpp"
#include "common/util/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuvo::ota {

namespace {

std::string last_error() {
    return os_error_text(errno);
}

std::expected<void, std::string> write_all(const std::filesystem::path& path,
                                           std::span<const std::uint8_t> bytes, bool durable) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.valid()) {
        return std::unexpected(last_error());
    }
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
    if (durable && ::fsync(fd.get()) != 0) {
        return std::unexpected(last_error());
    }
    if (fd.close() != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string>
read_whole_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        return std::unexpected(last_error());
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(last_error());
    }
    if (S_ISDIR(info.st_mode)) {
        return std::unexpected(os_error_text(EISDIR));
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const auto count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_error());
        }
        if (count == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
}

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes) {
    return write_all(path, bytes, false);
}

std::expected<void, std::string> write_file_durably(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes) {
    return write_all(path, bytes, true);
}

void sync_folder(const std::filesystem::path& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

void remove_all_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

} // namespace zuvo::ota
