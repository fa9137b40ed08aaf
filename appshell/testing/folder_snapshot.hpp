// What lies under a folder, to tell whether anything there was touched.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace appshell::testing {

// Everything under `top`, by path relative to it: a file's contents, "<folder>" for a folder,
// "-> target" for a link (not followed). Two equal snapshots mean nothing there was touched.
inline std::map<std::string, std::string> folder_snapshot(const std::filesystem::path& top) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        std::string& seen = found[entry.path().lexically_relative(top).string()];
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

} // namespace appshell::testing
