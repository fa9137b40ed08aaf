// Which paths the file plugin may touch.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace appshell {

// Path patterns that begin with a folder variable: "$LOCALDATA" (the user's local data
// folder) or "$TEMP" (the temporary folder). The folder stands for itself; after it, "*"
// stands for any run of characters, "/" included, and "?" for one, so "$TEMP/*" is everything
// under the temporary folder. A pattern with another variable admits nothing.
// {"path": "$TEMP/*"} of a grant is the pattern "$TEMP/*".
struct FsScope {
    std::vector<std::string> allow{};
    std::vector<std::string> deny{};
};

// What the variables stand for.
struct ScopeFolders {
    std::filesystem::path local_data{};
    std::filesystem::path temp{};
};

// $XDG_DATA_HOME (when absolute) or ~/.local/share, and $TMPDIR (when absolute) or /tmp.
ScopeFolders scope_folders_from_environment();

// The scope with its folders. The folders' own links are resolved at each check, so a check
// compares real paths with real paths.
class FileScope {
  public:
    FileScope(FsScope scope, ScopeFolders folders);

    // `resolved` comes from resolve_path: absolute, without links, "." or "..".
    bool admits(const std::filesystem::path& resolved) const;

  private:
    bool any_match(const std::vector<std::string>& patterns, const std::string& path) const;

    FsScope scope_;
    ScopeFolders folders_;
};

} // namespace appshell
