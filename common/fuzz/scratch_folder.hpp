#pragma once

// A private folder for targets whose reader works on files, made once per process and
// removed at its end. It lies in memory (/dev/shm) where the machine has that, since the
// readers flush every file they write and an input runs in microseconds.

#include "common/fuzz/check.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace zuvo::fuzz {

class ScratchFolder {
  public:
    ScratchFolder() {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error)) {
            base = std::filesystem::temp_directory_path();
        }
        std::string name = (base / "zuvo-fuzz-XXXXXX").string();
        check(::mkdtemp(name.data()) != nullptr, "a scratch folder can be made");
        path_ = name;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }

    const std::filesystem::path& path() const { return path_; }

    // Removes everything inside, keeping the folder.
    void empty() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }

    // The names of what lies inside, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
            found.push_back(entry.path().filename().string());
        }
        std::ranges::sort(found);
        return found;
    }

  private:
    std::filesystem::path path_;
};

} // namespace zuvo::fuzz
