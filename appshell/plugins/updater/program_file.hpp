// The program file an update replaces, and the new file staged beside it.
//
// The new file is written into the program's own folder (so that the final rename
// stays on one file system), readable and writable by the user only and not
// executable, until it has been verified. Installing gives it the program file's
// mode, flushes it to the disk, renames it over the program file and flushes the
// folder: the program file is at every moment either the old or the new one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace appshell::updater {

class StagedFile {
  public:
    // An empty file beside `program`.
    static std::expected<StagedFile, std::string>
    create_beside(const std::filesystem::path& program);

    // Removes the staged files that earlier runs left beside `program`: a run killed
    // mid-download leaves its file, as does one that ends before a downloaded update
    // is installed. A staged file is locked while its run holds it, so the files of
    // this run and of another running one stay. Only regular files of ours with the
    // staged name go; what cannot be removed stays.
    static void remove_abandoned_beside(const std::filesystem::path& program);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    ~StagedFile(); // removes the file unless it was installed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::expected<void, std::string> append(std::span<const std::uint8_t> bytes);

    // Runs `check` over the whole content, mapped into memory, and answers its answer.
    std::expected<void, std::string> check_contents(
        const std::function<std::expected<void, std::string>(std::span<const std::uint8_t>)>& check)
        const;

    // Moves the file over `program` as described above; the staged file is gone then.
    std::expected<void, std::string> install_over(const std::filesystem::path& program);

  private:
    StagedFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    void discard();

    std::filesystem::path path_;
    int fd_ = -1;
};

} // namespace appshell::updater
