#include "appshell/plugins/secure_storage/credential_file.hpp"

#include "common/json/reader.hpp"
#include "common/json/writer.hpp"
#include "common/util/os_error.hpp"
#include "common/util/unique_fd.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

namespace appshell::secure_storage {
namespace {

std::string read_failure(int code) {
    return fmt::format("Failed to read credential file: {}", zuvo::os_error_text(code));
}

std::string write_failure(int code) {
    return fmt::format("Failed to write credential file: {}", zuvo::os_error_text(code));
}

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

// Creates the folder and its missing parents for the user alone (0700), whatever
// the umask: in a folder that others may write, they could swap the file. Folders
// that exist are left as they are.
std::expected<void, int> create_private_folders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return {};
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::expected<void, int>{} : std::unexpected(ENOTDIR);
    }
    if (errno != ENOENT) {
        return std::unexpected(errno);
    }
    if (auto parent = create_private_folders(folder.parent_path()); !parent) {
        return parent;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        return errno == EEXIST ? std::expected<void, int>{} : std::unexpected(errno);
    }
    if (::chmod(folder.c_str(), 0700) != 0) {
        return std::unexpected(errno);
    }
    return {};
}

} // namespace

CredentialFile::CredentialFile(std::filesystem::path path) : path_(std::move(path)) {}

std::expected<std::optional<std::string>, std::string>
CredentialFile::get(const std::string& key) const {
    auto entries = load();
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    const auto found = entries->find(key);
    if (found == entries->end()) {
        return std::nullopt;
    }
    return std::move(found->second);
}

std::expected<void, std::string> CredentialFile::set(const std::string& key,
                                                     const std::string& value) const {
    auto entries = load();
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    (*entries)[key] = value;
    return save(*entries);
}

std::expected<void, std::string> CredentialFile::remove(const std::string& key) const {
    auto entries = load();
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    if (entries->erase(key) == 0) {
        return {};
    }
    return save(*entries);
}

std::expected<CredentialFile::Entries, std::string> CredentialFile::load() const {
    // Without blocking: a FIFO in the file's place would wait for a writer for good.
    zuvo::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return Entries{};
        }
        return std::unexpected(read_failure(errno));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return std::unexpected(read_failure(errno));
    }
    if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > max_size) {
        return std::unexpected(std::string("Credential file is not usable"));
    }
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

    // The causes of a damaged file are left out: they would quote its content.
    auto parsed = zuvo::json::parse_value(text);
    const zuvo::json::Object* object = parsed ? parsed->if_object() : nullptr;
    if (object == nullptr) {
        return std::unexpected(std::string("Credential file is damaged"));
    }
    Entries entries;
    for (const auto& member : *object) {
        const std::string* value = member.value.if_string();
        if (value == nullptr) {
            return std::unexpected(std::string("Credential file is damaged"));
        }
        entries[member.key] = *value;
    }
    return entries;
}

std::expected<void, std::string> CredentialFile::save(const Entries& entries) const {
    if (entries.empty()) {
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
            return std::unexpected(write_failure(errno));
        }
        return {};
    }
    zuvo::json::Object object;
    for (const auto& [key, value] : entries) {
        object.push_back({key, value});
    }
    const std::string text = zuvo::json::to_json(zuvo::json::Value(std::move(object)));
    if (text.size() > max_size) {
        return std::unexpected(std::string("Credential file would be too large"));
    }

    if (auto folder = create_private_folders(path_.parent_path()); !folder) {
        return std::unexpected(write_failure(folder.error()));
    }
    // mkstemp creates the file with mode 0600 whatever the umask.
    std::string temporary = path_.string() + ".XXXXXX";
    zuvo::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return std::unexpected(write_failure(errno));
    }
    auto fail = [&](int code) {
        ::unlink(temporary.c_str());
        return std::unexpected(write_failure(code));
    };
    if (auto written = write_all(fd.get(), text); !written) {
        return fail(written.error());
    }
    if (::fsync(fd.get()) != 0) {
        return fail(errno);
    }
    if (fd.close() != 0) {
        return fail(errno);
    }
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        return fail(errno);
    }
    return {};
}

} // namespace appshell::secure_storage
