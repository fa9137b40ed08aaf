/*
 * Stages a downloaded update as a hidden, owner-only, locked file beside the program and installs
 * it by renaming it over the program file. create_beside makes the file and takes a lock held for
 * as long as its descriptor is open; append writes the download; check_contents maps what was
 * written for a caller's check; install_over refuses content that runs_on_this_machine rejects,
 * then copies the program's mode, flushes and renames. The object owns the descriptor: destruction
 * or move-assignment removes a file not yet installed, and remove_abandoned_beside clears staged
 * files whose lock no run holds.
 */
#include "appshell/plugins/updater/program_file.hpp"

#include "appshell/plugins/updater/install_rules.hpp"
#include "common/util/os_error.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace appshell::updater {

namespace {

// Reads errno, so it must be called before anything else can change it.
std::string last_os_error() {
    return zuvo::os_error_text(errno);
}

// Flushes the folder's entries so that a rename made in it survives a crash; a folder that cannot
// be opened stays unflushed and no error is reported.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// mkstemp's placeholder, which it replaces by as many letters and digits.
constexpr std::string_view unique_part = "XXXXXX";

// The fixed part of a staged name: for a program named "app" it is ".app.update-", followed by
// mkostemp's six characters.
std::string staged_prefix(const std::filesystem::path& program) {
    return "." + program.filename().string() + ".update-";
}

// Unmaps on scope exit, so the mapping ends once the check has returned, on every path.
struct Unmap {
    void* data;
    std::size_t size;
    ~Unmap() { ::munmap(data, size); }
};

} // namespace

std::expected<StagedFile, std::string>
StagedFile::create_beside(const std::filesystem::path& program) {
    // In the program's own folder, so that install_over's rename stays on one file system.
    auto pattern = program;
    pattern.replace_filename(staged_prefix(program) + std::string(unique_part));
    std::string name = pattern.string();
    // mkstemp creates the file with mode 0600: not executable while unverified.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(fmt::format("Cannot create the update file beside {}: {}",
                                           program.string(), last_os_error()));
    }
    // Held as long as the file is: the mark of a file in use (a new file is never
    // locked by anyone else).
    ::flock(fd, LOCK_EX | LOCK_NB);
    return StagedFile(std::filesystem::path(name), fd);
}

// Runs over the program's folder; an error in opening it or stepping through it ends the pass
// silently.
void StagedFile::remove_abandoned_beside(const std::filesystem::path& program) {
    const std::string prefix = staged_prefix(program);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(program.parent_path(), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Only the exact staged shape counts: the prefix plus six characters, so
        // ".app.update-longer1", with seven, stays.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + unique_part.size()) {
            continue;
        }
        // O_NOFOLLOW makes opening a symbolic link fail, so links are skipped; O_NONBLOCK keeps a
        // FIFO of that name from blocking the open.
        const int fd =
            ::open(entry->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Removal needs all four: a readable status, a regular file (a folder of that name stays),
        // ownership by this effective user and the lock won; closing the descriptor below gives
        // the lock back.
        struct stat status {};
        // A lock that cannot be had marks a file some run still holds.
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(entry->path().c_str());
        }
        ::close(fd);
    }
}

// The source is left with fd -1, so its destructor removes nothing.
StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

// Discarding first removes this object's own staged file before it takes over the other's.
StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

StagedFile::~StagedFile() {
    discard();
}

// Only a file still held is removed; after install_over fd_ is -1, so the program file the rename
// produced is never unlinked.
void StagedFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
        fd_ = -1;
    }
}

// write may take fewer bytes than asked; the loop resumes after what it took and repeats a call
// interrupted by a signal.
std::expected<void, std::string> StagedFile::append(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(
                fmt::format("Cannot write the update file: {}", last_os_error()));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, std::string> StagedFile::check_contents(
    const std::function<std::expected<void, std::string>(std::span<const std::uint8_t>)>& check)
    const {
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        return std::unexpected(fmt::format("Cannot read the update file: {}", last_os_error()));
    }
    // The size comes from the descriptor, so the check sees everything appended so far.
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) {
        return check({}); // mmap refuses an empty range
    }
    // Read-only and private: the check can read the file but not change it, and its span is valid
    // only until check returns.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (data == MAP_FAILED) {
        return std::unexpected(fmt::format("Cannot read the update file: {}", last_os_error()));
    }
    const Unmap unmap{data, size};
    return check(std::span(static_cast<const std::uint8_t*>(data), size));
}

std::expected<void, std::string> StagedFile::install_over(const std::filesystem::path& program) {
    // The message names the step and the program, e.g. "Failed to install the update: cannot
    // replace /dir/app: …", with errno's text read when the lambda runs.
    const auto fail = [&](std::string_view step) {
        return std::unexpected(fmt::format("Failed to install the update: {} {}: {}", step,
                                           program.string(), last_os_error()));
    };
    // Content comes first: a file this machine cannot start is refused before the program file is
    // looked at, and the staged file stays for the destructor to remove.
    const auto runnable = check_contents(
        [&](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
            if (!runs_on_this_machine(bytes)) {
                return std::unexpected(not_a_program_text(program));
            }
            return {};
        });
    if (!runnable) {
        return runnable;
    }
    struct stat status {};
    if (::stat(program.c_str(), &status) != 0) {
        return fail("cannot read");
    }
    // `& 07777` keeps the permission, setuid, setgid and sticky bits and drops the file-type bits,
    // so a program of mode 0754 leaves the staged file 0754; fsync puts the data on disk before
    // the name points at it.
    if (::fchmod(fd_, status.st_mode & 07777) != 0 || ::fsync(fd_) != 0) {
        return fail("cannot prepare the replacement of");
    }
    // The rename replaces the program file in one step; on failure fd_ is still open and the
    // destructor removes the staged file.
    if (::rename(path_.c_str(), program.c_str()) != 0) {
        return fail("cannot replace");
    }
    ::close(std::exchange(fd_, -1));
    // fd_ is already -1, so the destructor will not unlink; flushing the folder makes the new name
    // durable.
    sync_folder(program.parent_path());
    return {};
}

} // namespace appshell::updater
