/*
 * Keeps string keys and values as one JSON object in a file, read whole on every get, set and
 * remove, and written back whole by set and remove. load opens the path without following links or
 * blocking. It accepts only a regular file of the effective user, not writable by group or others,
 * and no larger than max_size, and it treats a missing file as an empty map. save writes a
 * mkostemp sibling, syncs, closes and renames it over the path, or unlinks the path when no
 * entries remain. Faults with a non-empty unusable_as name what lies at the path; set_aside
 * renames that entry away without replacing anything.
 */
#include "appshell/plugins/secure_storage/credential_file.hpp"

#include "common/json/reader.hpp"
#include "common/json/writer.hpp"
#include "common/util/os_error.hpp"
#include "common/util/private_folder.hpp"
#include "common/util/unique_fd.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appshell::secure_storage {
namespace {

// The empty unusable_as marks a failure of the file system rather than a fault of the file itself.
FileFault read_failure(int code) {
    return {"", fmt::format("Failed to read credential file: {}", zuvo::os_error_text(code))};
}

FileFault write_failure(int code) {
    return {"", fmt::format("Failed to write credential file: {}", zuvo::os_error_text(code))};
}

// The causes of a damaged file are left out: they would quote its content.
FileFault damaged() {
    return {"damaged", "Credential file is damaged"};
}

FileFault untrusted() {
    return {"untrusted", "Credential file is not the user's own or others may write to it"};
}

FileFault not_a_file() {
    return {"not-a-file", "Credential file is not usable"};
}

// What keeps the entry at the file's place from being read as the file, if anything.
std::optional<FileFault> unusable(const struct stat& info) {
    // The checks run in order: a non-regular entry is not-a-file even when someone else owns it,
    // and ownership is judged before size.
    if (!S_ISREG(info.st_mode)) {
        return not_a_file();
    }
    // Ownership is compared with the effective user id. A group or other write bit makes even the
    // user's own file untrusted; read bits are not checked here.
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return untrusted();
    }
    // For example, a file of 1048577 bytes exceeds max_size (1048576) and counts as damaged.
    if (static_cast<std::size_t>(info.st_size) > CredentialFile::max_size) {
        return damaged();
    }
    return std::nullopt;
}

// Gives the current UTC time in the form 20260314T101500Z. tm_year counts from 1900 and tm_mon
// from 0, hence the additions.
std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", parts.tm_year + 1900, parts.tm_mon + 1,
                       parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

// Loops because write may take only part of the bytes. EINTR retries; any other errno is returned.
std::expected<void, int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace

CredentialFile::CredentialFile(std::filesystem::path path) : path_(std::move(path)) {}

std::expected<std::optional<std::string>, FileFault>
CredentialFile::get(const std::string& key) const {
    auto entries = load();
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    const auto found = entries->find(key);
    if (found == entries->end()) {
        return std::nullopt;
    }
    // A stored empty string is a found value, distinct from nullopt.
    return std::move(found->second);
}

std::expected<void, FileFault> CredentialFile::set(const std::string& key,
                                                   const std::string& value) const {
    auto entries = load();
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    (*entries)[key] = value;
    return save(*entries);
}

std::expected<void, FileFault> CredentialFile::remove(const std::string& key) const {
    auto entries = load();
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    // When nothing is erased nothing is written, so removing an absent key never creates or
    // rewrites the file.
    if (entries->erase(key) == 0) {
        return {};
    }
    return save(*entries);
}

std::expected<CredentialFile::Entries, FileFault> CredentialFile::load() const {
    // Without blocking: a FIFO in the file's place would wait for a writer for good.
    zuvo::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // open fails for a missing file, for a symlink because of O_NOFOLLOW, or for lack of
    // permission. Only ENOENT means an empty store.
    if (fd.get() < 0) {
        const int code = errno;
        if (code == ENOENT) {
            return Entries{};
        }
        // A link, or a file of someone else's that the user may not even read.
        struct stat info {};
        // lstat inspects the entry itself, so a link counts as not-a-file. If lstat fails, or the
        // entry passes the checks, the open's errno is reported instead.
        if (::lstat(path_.c_str(), &info) == 0) {
            if (auto fault = unusable(info)) {
                return std::unexpected(std::move(*fault));
            }
        }
        return std::unexpected(read_failure(code));
    }
    // The opened descriptor is checked rather than the path, so the checked entry is the one that
    // gets read.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(read_failure(errno));
    }
    if (auto fault = unusable(info)) {
        return std::unexpected(std::move(*fault));
    }
    // The buffer is sized from fstat. The loop stops early at end of file, and resize trims the
    // buffer to what arrived, so a file that shrank meanwhile reads shorter.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(read_failure(errno));
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);

    auto parsed = zuvo::json::parse_value(text);
    const zuvo::json::Object* object = parsed ? parsed->if_object() : nullptr;
    if (object == nullptr) {
        return std::unexpected(damaged());
    }
    Entries entries;
    // One member whose value is not a string makes the whole file damaged. A key repeated in the
    // object keeps its last value.
    for (const auto& member : *object) {
        const std::string* value = member.value.if_string();
        if (value == nullptr) {
            return std::unexpected(damaged());
        }
        entries[member.key] = *value;
    }
    return entries;
}

std::expected<void, FileFault> CredentialFile::save(const Entries& entries) const {
    // An empty map removes the file instead of writing an empty object, and a file that is already
    // gone counts as success.
    if (entries.empty()) {
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            return std::unexpected(write_failure(errno));
        }
        return {};
    }
    zuvo::json::Object object;
    // The object is built by iterating the std::map, so keys are written in sorted order.
    for (const auto& [key, value] : entries) {
        object.push_back({key, value});
    }
    const std::string text = zuvo::json::to_json(zuvo::json::Value(std::move(object)));
    // The size is checked before any folder or file is touched, so a change that is too large
    // leaves the old file as it was.
    if (text.size() > max_size) {
        return std::unexpected(FileFault{"", "Credential file would be too large"});
    }

    if (auto folder = zuvo::create_private_folders(path_.parent_path()); !folder) {
        return std::unexpected(write_failure(folder.error()));
    }
    // mkstemp creates the file with mode 0600 whatever the umask.
    std::string temporary = path_.string() + ".XXXXXX";
    // mkostemp fills in the XXXXXX in place, so `temporary` then holds the real name that unlink
    // and rename use.
    zuvo::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return std::unexpected(write_failure(errno));
    }
    // Every failure after the temporary exists removes it, so no partial file stays beside the
    // path. The old file is untouched until the rename.
    auto fail = [&](int code) {
        ::unlink(temporary.c_str());
        return std::unexpected(write_failure(code));
    };
    if (auto written = write_all(fd.get(), text); !written) {
        return fail(written.error());
    }
    // The content is synced before the rename so that the file put in place has its bytes on disk.
    // close is checked because it can also report a failed write.
    if (::fsync(fd.get()) != 0) {
        return fail(errno);
    }
    if (fd.close() != 0) {
        return fail(errno);
    }
    // The temporary lies in the same folder, so rename replaces the path in one step.
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        return fail(errno);
    }
    return {};
}

std::expected<std::filesystem::path, std::string>
CredentialFile::set_aside(const FileFault& fault) const {
    // For example, "credentials.json" with a damaged fault gives
    // "credentials.json.damaged-20260314T101500Z".
    const std::string base = path_.string() + "." + fault.unusable_as + "-" + utc_stamp();
    for (int copy = 1;; ++copy) {
        // Later tries append "-2", "-3" and so on to the base name.
        std::string aside = copy == 1 ? base : fmt::format("{}-{}", base, copy);
        // With RENAME_NOREPLACE an existing target fails with EEXIST instead of being overwritten.
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            return std::filesystem::path(std::move(aside));
        }
        // Gives up at the 100th name, or at once on any other error, such as ENOENT when nothing
        // lies at the path.
        if (errno != EEXIST || copy == 100) {
            return std::unexpected(zuvo::os_error_text(errno));
        }
    }
}

} // namespace appshell::secure_storage
