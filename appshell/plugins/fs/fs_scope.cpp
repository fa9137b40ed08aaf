/*
 * Decides which page paths the file commands may touch. A path is made plain, then placed below
 * the temporary folder, either by that folder's resolved real name or by the name it was given.
 * The allow and deny patterns then judge the names below it. The folder is resolved again on each
 * call, and every admitted path is rooted at the real name, which admits later compares against.
 */
#include "appshell/plugins/fs/fs_scope.hpp"

#include "appshell/plugins/fs/plain_path.hpp"
#include "common/util/wildcard.hpp"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <iterator>
#include <optional>

namespace appshell {
namespace {

namespace fs = std::filesystem;

// The names of `path` below `folder`, when it is the folder or lies under it; both plain.
std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
    // Whole names are compared, not characters: with folder /tmp, the path /tmp/a/b leaves the
    // names "a/b", /tmp itself leaves none, and /tmpx or / leaves the folder unmatched.
    auto [in_folder, in_path] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    if (in_folder != folder.end()) {
        return std::nullopt;
    }
    fs::path rest;
    for (; in_path != path.end(); ++in_path) {
        rest /= *in_path;
    }
    return rest;
}

} // namespace

ScopeFolders scope_folders_from_environment() {
    const char* temp = std::getenv("TMPDIR");
    // A relative or unset TMPDIR falls back to /tmp.
    return {.temp = temp != nullptr && temp[0] == '/' ? fs::path(temp) : fs::path("/tmp")};
}

std::string not_in_scope(std::string_view path) {
    return fmt::format("path not allowed on the configured file scope: {}", path);
}

FileScope::FileScope(FsScope scope, ScopeFolders folders)
    : scope_(std::move(scope)), folders_(std::move(folders)) {
    // When the given name cannot be made plain, given_temp_ stays empty and only the real name
    // places paths.
    if (auto given = plain_path(folders_.temp.native())) {
        given_temp_ = std::move(*given);
    }
}

fs::path FileScope::real_temp() const {
    if (folders_.temp.empty()) {
        return {};
    }
    std::error_code error;
    fs::path real = fs::canonical(folders_.temp, error);
    // If the folder is missing or cannot be resolved, the result is empty, and admit and admits
    // then refuse every path.
    return error ? fs::path() : real;
}

std::expected<ScopedPath, std::string> FileScope::admit(std::string_view path) const {
    auto plain = plain_path(path);
    if (!plain) {
        return std::unexpected(std::move(plain.error()));
    }
    const fs::path temp = real_temp();
    if (temp.empty()) {
        return std::unexpected(not_in_scope(path));
    }
    // Below the folder's real name, or below the name it was given.
    auto relative = below(*plain, temp);
    if (!relative && given_temp_) {
        relative = below(*plain, *given_temp_);
    }
    if (!relative) {
        return std::unexpected(not_in_scope(path));
    }
    // The root is the real name even when the path was matched by its given name.
    ScopedPath scoped{temp, std::move(*relative)};
    if (!allowed(scoped)) {
        return std::unexpected(not_in_scope(path));
    }
    return scoped;
}

bool FileScope::admits(const ScopedPath& path) const {
    const fs::path temp = real_temp();
    // A path whose root is no longer the folder's current real name is refused.
    return !temp.empty() && path.root == temp && allowed(path);
}

std::optional<ScopedPath> FileScope::first_refused_on_the_way(const ScopedPath& admitted,
                                                              std::size_t first) const {
    ScopedPath step{admitted.root, {}};
    std::size_t at = 0;
    // For admitted a/b/c with first 1, the loop skips "a", judges "a/b", and stops before "c".
    for (auto name = admitted.relative.begin(); name != admitted.relative.end(); ++name, ++at) {
        if (std::next(name) == admitted.relative.end()) {
            break; // the path itself was admitted
        }
        step.relative /= *name;
        if (at >= first && !allowed(step)) {
            return step;
        }
    }
    return std::nullopt;
}

bool FileScope::allowed(const ScopedPath& path) const {
    // A deny match overrides any allow, and with no allow patterns nothing is admitted.
    return any_match(scope_.allow, path) && !any_match(scope_.deny, path);
}

bool FileScope::any_match(const std::vector<std::string>& patterns, const ScopedPath& path) const {
    const std::string below_root = path.relative.empty() ? "" : "/" + path.relative.string();
    return std::ranges::any_of(patterns, [&](std::string_view pattern) {
        // The variable is the run of capitals after "$"; the rest is matched below its folder.
        if (!pattern.starts_with('$')) {
            return false;
        }
        std::size_t end =
            std::min(pattern.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1), pattern.size());
        return pattern.substr(0, end) == "$TEMP" &&
               zuvo::wildcard_match(pattern.substr(end), below_root);
    });
}

} // namespace appshell
