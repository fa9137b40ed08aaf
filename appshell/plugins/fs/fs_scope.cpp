#include "appshell/plugins/fs/fs_scope.hpp"

#include "appshell/plugins/fs/path_resolution.hpp"
#include "common/util/wildcard.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace appshell {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || value[0] != '/') {
        return std::nullopt;
    }
    return fs::path(value);
}

fs::path home_folder() {
    if (auto home = absolute_variable("HOME")) {
        return *home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
        return entry->pw_dir;
    }
    return {};
}

} // namespace

ScopeFolders scope_folders_from_environment() {
    ScopeFolders folders;
    if (auto data = absolute_variable("XDG_DATA_HOME")) {
        folders.local_data = *data;
    } else if (fs::path home = home_folder(); !home.empty()) {
        folders.local_data = home / ".local" / "share";
    }
    folders.temp = absolute_variable("TMPDIR").value_or("/tmp");
    return folders;
}

FileScope::FileScope(FsScope scope, ScopeFolders folders)
    : scope_(std::move(scope)), folders_(std::move(folders)) {}

bool FileScope::admits(const fs::path& resolved) const {
    std::string path = resolved.string();
    return any_match(scope_.allow, path) && !any_match(scope_.deny, path);
}

bool FileScope::any_match(const std::vector<std::string>& patterns, const std::string& path) const {
    return std::ranges::any_of(patterns, [&](std::string_view pattern) {
        // The variable is the run of capitals after "$"; the rest is matched below it.
        std::size_t end =
            std::min(pattern.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1), pattern.size());
        std::string_view variable = pattern.substr(0, end);
        const fs::path* folder = variable == "$LOCALDATA" ? &folders_.local_data
                                 : variable == "$TEMP"    ? &folders_.temp
                                                          : nullptr;
        if (folder == nullptr || folder->empty()) {
            return false;
        }
        auto base = resolve_path(*folder, LastLink::follow);
        if (!base) {
            return false;
        }
        std::string base_text = base->string();
        return path.starts_with(base_text) &&
               zuvo::wildcard_match(pattern.substr(end),
                                    std::string_view(path).substr(base_text.size()));
    });
}

} // namespace appshell
