#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace appshell::secure_storage {

// The fallback for a session without a Secret Service: one JSON object of keys and
// values in a file that only the user can read or write (mode 0600), in a folder
// made for the user alone (0700) when it is missing. Anything at the file's place
// that is not a regular file is refused, without waiting on it. Every change
// writes a new file beside it and renames it into place, so a reader sees the old
// or the new content, never a part. The file is removed when its last key goes.
class CredentialFile {
  public:
    // The file's name inside the data folder.
    static constexpr const char* file_name = "credentials.json";
    // Larger files are refused, on reading and on writing.
    static constexpr std::size_t max_size = 1024 * 1024;

    explicit CredentialFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // None when the key is not stored or the file does not exist.
    std::expected<std::optional<std::string>, std::string> get(const std::string& key) const;
    std::expected<void, std::string> set(const std::string& key, const std::string& value) const;
    // A key that is not stored, or a missing file, is no error.
    std::expected<void, std::string> remove(const std::string& key) const;

  private:
    using Entries = std::map<std::string, std::string>;

    std::expected<Entries, std::string> load() const;
    std::expected<void, std::string> save(const Entries& entries) const;

    std::filesystem::path path_;
};

} // namespace appshell::secure_storage
