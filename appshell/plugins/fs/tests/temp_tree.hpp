// A private folder for one test, removed with it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>

namespace appshell::testing {

class TempTree {
  public:
    TempTree() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fs-plugin-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        // The real path, so that expectations compare with resolved paths.
        root_ = std::filesystem::canonical(pattern);
    }
    ~TempTree() {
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
        std::ofstream(root_ / relative, std::ios::binary) << contents;
    }
    void link(const std::string& relative, const std::filesystem::path& target) const {
        std::filesystem::create_symlink(target, root_ / relative);
    }

    // Everything under a folder, by path relative to it: a file's contents, "<folder>" for a
    // folder, "-> target" for a link (not followed). Two equal snapshots mean nothing there
    // was touched.
    std::map<std::string, std::string> snapshot(const std::string& relative) const {
        std::map<std::string, std::string> found;
        const auto top = root_ / relative;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            std::string& seen = found[std::filesystem::relative(entry.path(), top).string()];
            if (entry.is_symlink()) {
                seen = "-> " + std::filesystem::read_symlink(entry.path()).string();
            } else if (entry.is_directory()) {
                seen = "<folder>";
            } else {
                std::ifstream in(entry.path(), std::ios::binary);
                seen.assign(std::istreambuf_iterator<char>(in), {});
            }
        }
        return found;
    }

  private:
    std::filesystem::path root_;
};

} // namespace appshell::testing
