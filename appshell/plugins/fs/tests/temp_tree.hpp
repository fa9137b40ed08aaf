// A private folder for one test, removed with it.
#pragma once

#include "appshell/testing/folder_snapshot.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace appshell::testing {

// Owns a uniquely named folder under the system temp folder, and every helper takes paths relative
// to it. It cannot be copied, so the folder is removed only once.
class TempTree {
  public:
    TempTree() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fs-plugin-XXXXXX").string();
        // mkdtemp fills in XXXXXX in place, hence a writable buffer. A failure only marks the test
        // failed, and canonical then throws on the unfilled name.
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        // The real path, so that expectations compare with resolved paths.
        root_ = std::filesystem::canonical(pattern);
    }
    ~TempTree() {
        // The error code absorbs failures, so the destructor does not throw.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }

    void folder(const std::string& relative) const {
        std::filesystem::create_directories(root_ / relative);
    }
    void file(const std::string& relative, const std::string& contents) const {
        std::filesystem::create_directories((root_ / relative).parent_path());
        // The temporary stream is written and closed by the end of this statement.
        std::ofstream(root_ / relative, std::ios::binary) << contents;
    }
    void link(const std::string& relative, const std::filesystem::path& target) const {
        // The target is stored as given, so a relative target is read from the link's folder.
        std::filesystem::create_symlink(target, root_ / relative);
    }

    // Everything under a folder (folder_snapshot).
    std::map<std::string, std::string> snapshot(const std::string& relative) const {
        return folder_snapshot(root_ / relative);
    }

  private:
    std::filesystem::path root_;
};

} // namespace appshell::testing
