// Which paths the file plugin may touch.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace appshell {

// Path patterns that begin with a folder variable; "$TEMP" (the temporary folder) is the one
// there is. The folder stands for itself; after it, "*" stands for any run of characters, "/"
// included, and "?" for one, so "$TEMP/*" is everything under the temporary folder. A pattern
// with another variable admits nothing. {"path": "$TEMP/*"} of a grant is the pattern
// "$TEMP/*".
struct FsScope {
    std::vector<std::string> allow{};
    std::vector<std::string> deny{};
};

// What the variables stand for.
struct ScopeFolders {
    std::filesystem::path temp{};
};

// $TMPDIR (when absolute) or /tmp.
ScopeFolders scope_folders_from_environment();

// A path that a scope admitted: the folder of its variable, with that folder's own links
// resolved, and the names below it, none for the folder itself. `relative` holds no ".",
// ".." or empty name; the file operations walk it down from `root` without following a link.
struct ScopedPath {
    std::filesystem::path root;
    std::filesystem::path relative;

    std::filesystem::path full() const { return relative.empty() ? root : root / relative; }
    bool operator==(const ScopedPath&) const = default;
};

// The refusal of a path outside the scope, and of removing a scope's folder itself.
std::string not_in_scope(std::string_view path);

class FileScope {
  public:
    FileScope(FsScope scope, ScopeFolders folders);

    // The page's path, made plain (plain_path), when it lies below a variable's folder
    // and the patterns admit it. The folder's own links are resolved at each call, and a path
    // may name it by either name.
    std::expected<ScopedPath, std::string> admit(std::string_view path) const;

    // Whether the patterns admit a path below one of the folders.
    bool admits(const ScopedPath& path) const;

    // The first folder on the way to `admitted`, a path this scope admitted, that the patterns
    // refuse, from its name at `first` on; `admitted` itself is not judged again. Judged below
    // the root that admitting resolved.
    std::optional<ScopedPath> first_refused_on_the_way(const ScopedPath& admitted,
                                                       std::size_t first) const;

  private:
    bool allowed(const ScopedPath& path) const;
    bool any_match(const std::vector<std::string>& patterns, const ScopedPath& path) const;
    // The temporary folder with its links resolved; empty when it cannot be.
    std::filesystem::path real_temp() const;

    FsScope scope_;
    ScopeFolders folders_;
    // The temporary folder by the name it was given, made plain; none when it is not absolute.
    std::optional<std::filesystem::path> given_temp_;
};

} // namespace appshell
