#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace appshell::secure_storage {

// Why the file could not be used.
struct FileFault {
    // What lies at the file's place cannot serve as the file: "damaged" (no JSON object
    // of texts, or too large), "untrusted" (not the user's own, or others may write to
    // it) or "not-a-file" (a link, a FIFO, a folder). Empty when the file system failed
    // a read or a write.
    std::string unusable_as;
    std::string text;
};

// The fallback for a session without a Secret Service: one JSON object of keys and
// values in a file that only the user can read or write (mode 0600), in a folder
// made for the user alone (0700) when it is missing. Only a regular file of the
// user's own that no one else can write is read, without following a link or
// waiting on a FIFO. Every change writes a new file beside it and renames it into
// place, so a reader sees the old or the new content, never a part. The file is
// removed when its last key goes.
class CredentialFile {
  public:
    // The file's name inside the data folder.
    static constexpr const char* file_name = "credentials.json";
    // Larger files are refused, on reading and on writing.
    static constexpr std::size_t max_size = 1024 * 1024;

    explicit CredentialFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // None when the key is not stored or the file does not exist.
    std::expected<std::optional<std::string>, FileFault> get(const std::string& key) const;
    std::expected<void, FileFault> set(const std::string& key, const std::string& value) const;
    // A key that is not stored, or a missing file, is no error.
    std::expected<void, FileFault> remove(const std::string& key) const;

    // Renames what lies at the file's place to a sibling named by `fault`'s word and
    // the time ("credentials.json.damaged-20260314T101500Z"), never over another
    // file, so that nothing of it is lost and the place is free for a new file.
    // Answers the new name.
    std::expected<std::filesystem::path, std::string> set_aside(const FileFault& fault) const;

  private:
    using Entries = std::map<std::string, std::string>;

    std::expected<Entries, FileFault> load() const;
    std::expected<void, FileFault> save(const Entries& entries) const;

    std::filesystem::path path_;
};

} // namespace appshell::secure_storage
