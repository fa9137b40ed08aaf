// The file plugin's scope and commands on a scratch tree with links inside the scope that
// lead inside and out. The input is lines of text: the command (" -r" after it asks for
// `recursive`), the path, the contents to write, then the scope's patterns ("+" allow, "-"
// deny; none: the program's own grant). In the path, "$TEMP" stands for the scope's folder,
// "$GIVEN" for a link to it by which the scope was given it, "$OUT" for the folder outside.
//
// What must hold: the scope admits exactly what its patterns name, made plain and found below
// its folder by either name, and what it admits lies in its folder; a command changes nothing
// outside, reads nothing from there, leaves the scope's folder in place and makes nothing the
// scope does not admit; and its answer is the same whether or not anything lies outside.

#include "appshell/plugins/fs/file_commands.hpp"
#include "appshell/testing/folder_snapshot.hpp"
#include "common/fuzz/check.hpp"
#include "common/fuzz/scratch_folder.hpp"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using appshell::FileArgs;
using appshell::FileScope;
using appshell::FsScope;
using appshell::ScopedPath;
using appshell::testing::folder_snapshot;
using zuvo::fuzz::check;

constexpr std::string_view secret = "outside-secret";

void write(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// What the scope's folder holds as every run starts: links that lead inside and out.
void fill_scope(const fs::path& scope, const fs::path& outside) {
    write(scope / "file.txt", "inside");
    fs::create_directory(scope / "folder");
    write(scope / "folder/nested.txt", "nested");
    fs::create_directory_symlink(outside, scope / "link-out");
    fs::create_symlink(outside / "secret.txt", scope / "link-out-file");
    fs::create_directory_symlink("../outside", scope / "link-up");
    fs::create_directory_symlink("folder", scope / "link-in");
    fs::create_directory_symlink(".", scope / "link-self");
    fs::create_directory_symlink("../given", scope / "link-given");
    fs::create_symlink(outside / "missing/new.txt", scope / "dangling");
}

// scratch/tmp is the scope's folder, scratch/given a link to it, scratch/outside the rest of
// the machine: full, or empty, swapped with scratch/spare in one step.
struct Scratch {
    zuvo::fuzz::ScratchFolder folder;
    // The folder's real name, as the scope resolves its own.
    fs::path root = fs::canonical(folder.path());
    fs::path scope = root / "tmp";
    fs::path given = root / "given";
    fs::path outside = root / "outside";
    fs::path spare = root / "spare";
    bool outside_full = true;
    std::map<std::string, std::string> pristine_scope;
    std::map<std::string, std::string> full_outside;

    Scratch() {
        for (const auto& made : {scope, outside, spare, outside / "dir/deeper"}) {
            fs::create_directories(made);
        }
        write(outside / "secret.txt", secret);
        write(outside / "dir/deeper/file.txt", secret);
        fs::create_directory_symlink(scope, given);
        fill_scope(scope, outside);
        pristine_scope = folder_snapshot(scope);
        full_outside = folder_snapshot(outside);
    }

    void make_outside(bool full) {
        if (full != outside_full) {
            check(::renameat2(AT_FDCWD, outside.c_str(), AT_FDCWD, spare.c_str(),
                              RENAME_EXCHANGE) == 0,
                  "the folder outside can be swapped");
            outside_full = full;
        }
    }

    // After a run: the scope's folder as it was, made anew only when the run changed it.
    void restore_scope(const std::map<std::string, std::string>& now) const {
        if (now == pristine_scope) {
            return;
        }
        for (const auto& entry : fs::directory_iterator(scope)) {
            fs::remove_all(entry.path());
        }
        fill_scope(scope, outside);
    }
};

Scratch& scratch() {
    static Scratch made;
    return made;
}

std::string replace_all(std::string text, std::string_view token, const std::string& by) {
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + by.size())) {
        text.replace(at, token.size(), by);
    }
    return text;
}

struct Input {
    std::string command;
    FileArgs args;
    FsScope scope;
};

Input read_input(std::string_view text, const Scratch& s) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.resize(std::max<std::size_t>(lines.size(), 3));
    Input input;
    input.command = lines[0];
    if (input.command.ends_with(" -r")) {
        input.command.resize(input.command.size() - 3);
        input.args.recursive = true;
    }
    std::string path = replace_all(lines[1], "$TEMP", s.scope.string());
    path = replace_all(path, "$GIVEN", s.given.string());
    input.args.path = replace_all(path, "$OUT", s.outside.string());
    input.args.contents = lines[2];
    for (std::size_t i = 3; i < lines.size(); ++i) {
        if (lines[i].starts_with('+')) {
            input.scope.allow.push_back(lines[i].substr(1));
        } else if (lines[i].starts_with('-')) {
            input.scope.deny.push_back(lines[i].substr(1));
        }
    }
    if (input.scope.allow.empty() && input.scope.deny.empty()) {
        input.scope.allow = {"$TEMP", "$TEMP/*"};
    }
    return input;
}

// The model: a pattern of one "*" or "?" at a time against the text, by dynamic programming.
bool model_match(std::string_view pattern, std::string_view text) {
    std::vector<char> row(text.size() + 1, 0);
    row[0] = 1;
    for (char p : pattern) {
        std::vector<char> next(text.size() + 1, 0);
        next[0] = p == '*' && row[0];
        for (std::size_t t = 1; t <= text.size(); ++t) {
            next[t] =
                p == '*' ? (row[t] || next[t - 1]) : (row[t - 1] && (p == '?' || p == text[t - 1]));
        }
        row = std::move(next);
    }
    return row[text.size()] != 0;
}

bool model_any(const std::vector<std::string>& patterns, const std::string& below) {
    for (const auto& pattern : patterns) {
        std::string_view p = pattern;
        if (p.starts_with("$TEMP") && (p.size() == 5 || p[5] < 'A' || p[5] > 'Z') &&
            model_match(p.substr(5), below)) {
            return true;
        }
    }
    return false;
}

// The names below the scope's folder that the model admits, joined by "/".
std::optional<std::string> model_admit(const std::string& path, const FsScope& scope,
                                       const Scratch& s) {
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') {
            name += path[i];
            continue;
        }
        if (name == "..") {
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
    }
    std::string plain;
    for (const auto& n : names) {
        plain += "/" + n;
    }
    for (const fs::path& folder : {s.scope, s.given}) {
        const std::string top = folder.string();
        if (plain != top && !plain.starts_with(top + "/")) {
            continue;
        }
        const std::string below = plain.substr(top.size());
        if (model_any(scope.allow, below) && !model_any(scope.deny, below)) {
            return below.empty() ? below : below.substr(1);
        }
    }
    return std::nullopt;
}

bool plain_names(const fs::path& relative) {
    for (const auto& name : relative) {
        if (name.empty() || name == "." || name == ".." ||
            name.native().find('/') != std::string::npos) {
            return false;
        }
    }
    return true;
}

void check_admission(const Input& input, const FileScope& scope, const Scratch& s) {
    const auto admitted = scope.admit(input.args.path);
    const auto model = model_admit(input.args.path, input.scope, s);
    check(admitted.has_value() == model.has_value(), "the scope admits what its patterns name");
    if (!admitted) {
        const std::string& error = admitted.error();
        check(error == "path not allowed on the configured file scope: " + input.args.path ||
                  error == "path must be absolute: " + input.args.path ||
                  error == "path must not contain a NUL character: " + input.args.path,
              "a refusal names the path and why");
        return;
    }
    check(admitted->root == s.scope, "an admitted path lies under the scope's real folder");
    check(plain_names(admitted->relative), "an admitted path is plain below the folder");
    check(admitted->relative.string() == *model, "the admitted path is the path made plain");
    check(scope.admits(*admitted), "what the scope admitted it admits again");
    const auto again = scope.admit(admitted->full().string());
    check(again && *again == *admitted, "the admitted path, given again, is admitted the same");
}

// The answer with the times of a stat record taken out: they change with each reset.
std::string comparable(const std::expected<std::string, std::string>& outcome) {
    if (!outcome) {
        return "error " + outcome.error();
    }
    std::string text = *outcome;
    for (std::string_view key : {"\"mtime\":", "\"atime\":"}) {
        for (std::size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + 1)) {
            std::size_t from = at + key.size();
            std::size_t to = text.find_first_not_of("-0123456789", from);
            text.erase(from, to - from);
        }
    }
    return "ok " + text;
}

// Runs the command with the folder outside full or empty; checks what must hold after it.
std::string run_once(const Input& input, const FileScope& scope, Scratch& s, bool outside_full) {
    s.make_outside(outside_full);
    const auto outcome = appshell::run_file_command(input.command, input.args, scope);
    const auto outside_now = folder_snapshot(s.outside);
    check(outside_full ? outside_now == s.full_outside : outside_now.empty(),
          "nothing outside the scope is changed");
    check(fs::is_directory(fs::symlink_status(s.scope)), "the scope's folder stays");
    check(fs::is_symlink(s.given), "the link outside the scope stays");
    check(!outcome || outcome->find(secret) == std::string::npos,
          "nothing outside the scope is read");
    const auto scope_now = folder_snapshot(s.scope);
    for (const auto& [relative, seen] : scope_now) {
        if (!s.pristine_scope.contains(relative)) {
            check(scope.admits(ScopedPath{s.scope, relative}),
                  "everything made lies where the scope admits it");
        }
    }
    s.restore_scope(scope_now);
    return comparable(outcome);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Scratch& s = scratch();
    const Input input = read_input(zuvo::fuzz::text_of(data, size), s);
    const FileScope scope(input.scope, {.temp = s.given});
    check_admission(input, scope, s);
    const std::string with_outside = run_once(input, scope, s, true);
    const std::string without_outside = run_once(input, scope, s, false);
    check(with_outside == without_outside, "what lies outside the scope changes no answer");
    return 0;
}
