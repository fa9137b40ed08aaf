// The file plugin on real folders with symbolic links, called as the bridge calls it.
#include "appshell/plugins/fs/fs_plugin.hpp"
#include "appshell/plugins/fs/tests/temp_tree.hpp"
#include "appshell/testing/plugin_call.hpp"
#include "common/json/reader.hpp"
#include "common/json/writer.hpp"

#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>

namespace appshell {
namespace {

namespace fs = std::filesystem;
namespace json = zuvo::json;
using testing::PendingCall;
using testing::rejected;
using testing::resolved;

// The grant's own scope.
const FsScope granted{.allow = {"$TEMP", "$TEMP/*", "$TEMP", "$TEMP/*"}};

// The argument bodies are built as JSON objects like those the bridge sends: the path, plus
// contents or options.recursive where a command needs them.
std::string path_args(const fs::path& path) {
    json::Object o;
    o.push_back({"path", path.string()});
    return json::to_json(json::Value(std::move(o)));
}

std::string write_args(const fs::path& path, const std::string& contents) {
    json::Object o;
    o.push_back({"path", path.string()});
    o.push_back({"contents", contents});
    return json::to_json(json::Value(std::move(o)));
}

std::string recursive_args(const fs::path& path) {
    json::Object o;
    o.push_back({"path", path.string()});
    o.push_back({"options", json::Object{{"recursive", true}}});
    return json::to_json(json::Value(std::move(o)));
}

// Reads the file's raw bytes; a file that cannot be opened yields empty text.
std::string contents_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts with ": " so that it can be matched against the end of "failed to <verb> <path>: ...".
const std::string link_on_the_way = ": Too many levels of symbolic links (os error 40)";

// tmp/ is $TEMP; data/ (the folder other programs share) and documents/ lie outside it.
class FsPlugin : public ::testing::Test {
  protected:
    // tmp/to-documents leads out by an absolute target, to-zuvo stays inside by a relative one,
    // dangling-out names a missing file outside, up-to-documents climbs out relatively, and
    // data/to-tmp leads from outside into the scope. tmp-lookalike shares the "tmp" prefix, so the
    // scope cannot match by leading text.
    FsPlugin() {
        tree.file("tmp/zuvo/settings.json", R"({"a":1})");
        tree.file("data/keyrings/login.keyring", "keys");
        tree.file("documents/secret.txt", "secret");
        tree.folder("tmp-lookalike");
        tree.link("tmp/to-documents", tree / "documents");
        tree.link("tmp/to-zuvo", "zuvo");
        tree.link("tmp/dangling-out", tree / "documents/planted.txt");
        tree.link("tmp/up-to-documents", "../documents");
        tree.link("data/to-tmp", tree / "tmp");
    }

    InvokeAnswer call(const std::string& command, std::string args) {
        // Sends one command to the fixture's plugin, as the bridge would, and returns its answer.
        return PendingCall(*plugin, app.handle, command, std::move(args)).get();
    }

    testing::TempTree tree;
    testing::RecordingHandle app = testing::make_recording_handle();
    // $TEMP is tree/tmp for this plugin, so only paths below tmp are granted.
    std::unique_ptr<Plugin> plugin = make_fs_plugin(granted, {.temp = tree / "tmp"});
};

// How a command on a path ends: done, refused by the scope, or failed at a link on the way.
enum class Answer { done, outside, link };

struct ScopeCase {
    const char* command;
    const char* path; // under the test folder
    Answer answer;
};

class FileScopeTable : public FsPlugin, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(FileScopeTable, ActsOnlyOnPathsInTheScopeAndNeverThroughALink) {
    const auto& c = GetParam();
    // Joined as text rather than with operator/, so that the path keeps exactly the form written
    // in the case, and the scope error, which quotes the path, matches it unchanged.
    fs::path path = tree.root().string() + "/" + c.path;
    const auto outside = tree.snapshot("documents");
    const auto shared = tree.snapshot("data");
    // Only write_text_file needs contents.
    std::string args =
        std::string(c.command) == "write_text_file" ? write_args(path, "planted") : path_args(path);
    auto answer = call(c.command, args);
    switch (c.answer) {
    case Answer::done:
        resolved(answer);
        break;
    case Answer::outside:
        EXPECT_EQ(rejected(answer),
                  "path not allowed on the configured file scope: " + path.string());
        break;
    case Answer::link: {
        const auto error = rejected(answer);
        // Only the start and the end are checked, since the verb in the middle depends on the
        // command.
        EXPECT_TRUE(error.starts_with("failed to ") &&
                    error.ends_with(path.string() + link_on_the_way))
            << error;
        break;
    }
    }
    // Nothing outside was planted, changed or removed.
    EXPECT_EQ(tree.snapshot("documents"), outside);
    EXPECT_EQ(tree.snapshot("data"), shared);
}

// The ".." cases are taken plainly, by name: tmp/zuvo/../zuvo stays inside, while tmp/../documents
// is outside before any link is looked at. data/to-tmp is outside although its link leads into
// tmp, so the scope judges the path's names, not its targets. exists answers for the link
// tmp/to-documents named last, but not for paths through it. "" is the test folder, above the
// scope.
INSTANTIATE_TEST_SUITE_P(
    Table, FileScopeTable,
    ::testing::Values(
        ScopeCase{"read_text_file", "tmp/zuvo/settings.json", Answer::done},
        ScopeCase{"exists", "tmp", Answer::done}, ScopeCase{"stat", "tmp/zuvo", Answer::done},
        ScopeCase{"read_text_file", "tmp/zuvo/../zuvo/settings.json", Answer::done},
        ScopeCase{"write_text_file", "tmp/zuvo_installer_lang.txt", Answer::done},
        // A link is never followed, wherever it leads.
        ScopeCase{"read_text_file", "tmp/to-zuvo/settings.json", Answer::link},
        ScopeCase{"stat", "tmp/to-zuvo", Answer::link},
        ScopeCase{"lstat", "tmp/to-zuvo", Answer::done},
        ScopeCase{"exists", "tmp/to-documents", Answer::done},
        ScopeCase{"read_text_file", "tmp/to-documents/secret.txt", Answer::link},
        ScopeCase{"read_text_file", "tmp/up-to-documents/secret.txt", Answer::link},
        ScopeCase{"stat", "tmp/to-documents/secret.txt", Answer::link},
        ScopeCase{"write_text_file", "tmp/to-documents/planted.txt", Answer::link},
        ScopeCase{"write_text_file", "tmp/to-documents/new/planted.txt", Answer::link},
        ScopeCase{"write_text_file", "tmp/dangling-out", Answer::link},
        ScopeCase{"write_text_file", "tmp/to-documents", Answer::link},
        ScopeCase{"remove", "tmp/to-documents/secret.txt", Answer::link},
        // The folder other programs share is no part of the scope.
        ScopeCase{"read_text_file", "data/keyrings/login.keyring", Answer::outside},
        ScopeCase{"write_text_file", "data/applications/x.desktop", Answer::outside},
        ScopeCase{"write_text_file", "data/to-tmp/through-a-link.txt", Answer::outside},
        ScopeCase{"read_text_file", "tmp/../documents/secret.txt", Answer::outside},
        ScopeCase{"read_text_file", "tmp/zuvo/../../documents/secret.txt", Answer::outside},
        ScopeCase{"exists", "documents/secret.txt", Answer::outside},
        ScopeCase{"read_file", "documents/secret.txt", Answer::outside},
        ScopeCase{"remove", "documents/secret.txt", Answer::outside},
        ScopeCase{"mkdir", "documents/new", Answer::outside},
        ScopeCase{"stat", "documents", Answer::outside},
        ScopeCase{"exists", "tmp-lookalike/x", Answer::outside},
        ScopeCase{"exists", "", Answer::outside}));

// The scope's folder by every name the page may give it.
class ScopeFolderItself : public FsPlugin, public ::testing::WithParamInterface<const char*> {};

// Each name is tried with the fixture's plugin, whose $TEMP is tmp, and with one whose $TEMP is a
// link to tmp, each time both with and without recursion.
TEST_P(ScopeFolderItself, IsNeverRemoved) {
    tree.file("tmp/kept/a.txt", "a");
    tree.link("tmp-link", tree / "tmp");
    // The error quotes the path as written, slashes and dots included.
    fs::path path = tree.root().string() + "/" + GetParam();
    auto linked = make_fs_plugin(granted, {.temp = tree / "tmp-link"});
    for (const auto& args : {path_args(path), recursive_args(path)}) {
        for (Plugin* asked : {plugin.get(), linked.get()}) {
            auto answer = PendingCall(*asked, app.handle, "remove", args).get();
            EXPECT_EQ(rejected(answer),
                      "path not allowed on the configured file scope: " + path.string())
                << args;
        }
    }
    // The file inside shows that no recursive remove got through.
    EXPECT_EQ(contents_of(tree / "tmp/kept/a.txt"), "a");
}

// Each name plain-resolves to tmp: a trailing slash, a ".", a ".." after a subfolder, and a
// doubled slash.
INSTANTIATE_TEST_SUITE_P(Names, ScopeFolderItself,
                         ::testing::Values("tmp", "tmp/", "tmp/.", "tmp/kept/..", "tmp//"));

// A recursive mkdir through a link, and the other commands on its paths: the page learns
// nothing of what lies outside.
struct OutsideCase {
    const char* command;
    bool recursive;
    const char* path; // under the test folder
};

class WhatLiesOutside : public FsPlugin, public ::testing::WithParamInterface<OutsideCase> {};

// Asks once with documents/dir absent, then creates what the path would reach outside and asks
// again; an identical refusal shows that the answer does not depend on what lies outside.
TEST_P(WhatLiesOutside, ChangesNoAnswer) {
    const auto& c = GetParam();
    fs::path path = tree.root().string() + "/" + c.path;
    auto ask = [&] {
        return call(c.command, c.recursive ? recursive_args(path) : path_args(path));
    };
    const std::string without = rejected(ask());
    // The first ask also created nothing outside.
    EXPECT_FALSE(fs::exists(tree / "documents/dir"));
    tree.file("documents/dir/deeper/file.txt", "outside");
    tree.file("documents/planted.txt", "outside");
    const auto outside = tree.snapshot("documents");
    EXPECT_EQ(rejected(ask()), without);
    EXPECT_EQ(tree.snapshot("documents"), outside);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WhatLiesOutside,
    ::testing::Values(OutsideCase{"mkdir", true, "tmp/missing/../to-documents/dir"},
                      OutsideCase{"mkdir", true, "tmp/to-documents/dir"},
                      OutsideCase{"mkdir", true, "tmp/to-documents/dir/deeper"},
                      OutsideCase{"mkdir", true, "tmp/to-documents"},
                      OutsideCase{"mkdir", true, "tmp/up-to-documents/dir/new"},
                      OutsideCase{"mkdir", false, "tmp/to-documents/dir/new"},
                      OutsideCase{"exists", false, "tmp/to-documents/dir"},
                      OutsideCase{"stat", false, "tmp/dangling-out"},
                      OutsideCase{"read_text_file", false, "tmp/dangling-out"},
                      OutsideCase{"remove", true, "tmp/to-documents/dir"}));

// A file of the temporary folder with a second name, there or anywhere else on its file system,
// as anyone may plant it where the system does not protect hard links.
struct HardLinkCase {
    const char* command;
    const char* action;
    const char* name;  // the page's name for it, under the test folder
    const char* other; // its other name, an existing file
    friend std::ostream& operator<<(std::ostream& out, const HardLinkCase& c) {
        return out << c.command << " " << c.name;
    }
};

class HardLinkedFiles : public FsPlugin, public ::testing::WithParamInterface<HardLinkCase> {};

// The file's other name exists before the page's name is added, so the file has two hard links
// when the command runs.
TEST_P(HardLinkedFiles, AreNeitherReadNorWritten) {
    const auto& c = GetParam();
    const fs::path path = tree / c.name;
    // The existing file is the target and the page's name is the new link.
    fs::create_hard_link(tree / c.other, path);
    const auto before = contents_of(tree / c.other);
    const auto args =
        std::string(c.command) == "write_text_file" ? write_args(path, "planted") : path_args(path);
    EXPECT_EQ(rejected(call(c.command, args)), std::string("failed to ") + c.action + " " +
                                                   path.string() +
                                                   ": the file has more than one hard link");
    // Unchanged contents prove that the refused write did not reach the file through its other
    // name.
    EXPECT_EQ(contents_of(tree / c.other), before) << "nothing was written through it";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HardLinkedFiles,
    ::testing::Values(
        HardLinkCase{"read_text_file", "read", "tmp/secret.txt", "documents/secret.txt"},
        HardLinkCase{"read_file", "read", "tmp/secret.txt", "documents/secret.txt"},
        HardLinkCase{"write_text_file", "write", "tmp/secret.txt", "documents/secret.txt"},
        HardLinkCase{"read_text_file", "read", "tmp/zuvo/keyring", "data/keyrings/login.keyring"},
        HardLinkCase{"write_text_file", "write", "tmp/zuvo/keyring", "data/keyrings/login.keyring"},
        // Both names in the folder: which of them was planted cannot be told.
        HardLinkCase{"read_text_file", "read", "tmp/zuvo/again.json", "tmp/zuvo/settings.json"},
        HardLinkCase{"write_text_file", "write", "tmp/zuvo/again.json", "tmp/zuvo/settings.json"}));

// The second write is shorter than the first, and the check that follows shows that nothing of the
// old contents remains.
TEST_F(FsPlugin, ReadsAndWritesText) {
    fs::path file = tree / "tmp/zuvo_installer_lang.txt";
    EXPECT_EQ(resolved(call("exists", path_args(file))), "false");
    EXPECT_EQ(resolved(call("write_text_file", write_args(file, "tr_TR\n"))), "null");
    EXPECT_EQ(resolved(call("exists", path_args(file))), "true");
    // The answer is a JSON string, so the newline comes back escaped.
    EXPECT_EQ(resolved(call("read_text_file", path_args(file))), R"("tr_TR\n")");
    EXPECT_EQ(resolved(call("write_text_file", write_args(file, "de_DE"))), "null");
    EXPECT_EQ(contents_of(file), "de_DE");
    EXPECT_EQ(resolved(call("remove", path_args(file))), "null");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(FsPlugin, ReadsBytesAndRefusesTextThatIsNotUtf8) {
    // read_file answers the bytes as a JSON array of numbers, so the NUL survives; 0xFF can never
    // appear in UTF-8, so read_text_file refuses the same file.
    tree.file("tmp/zuvo/bytes.bin", std::string("\x00\xff\x41", 3));
    fs::path file = tree / "tmp/zuvo/bytes.bin";
    EXPECT_EQ(resolved(call("read_file", path_args(file))), "[0,255,65]");
    EXPECT_EQ(rejected(call("read_text_file", path_args(file))),
              "file is not valid UTF-8 text: " + file.string());
}

TEST_F(FsPlugin, RefusesToReadAFileOverTheLimit) {
    // One byte over the limit named in the error, 16777216 bytes.
    tree.file("tmp/big.txt", std::string(16 * 1024 * 1024 + 1, 'x'));
    fs::path file = tree / "tmp/big.txt";
    EXPECT_EQ(rejected(call("read_text_file", path_args(file))),
              "file is too large to read: " + file.string() + " (more than 16777216 bytes)");
}

TEST_F(FsPlugin, MissingFilesFailWithTheSystemsText) {
    fs::path file = tree / "tmp/missing.txt";
    EXPECT_EQ(rejected(call("read_text_file", path_args(file))),
              "failed to read " + file.string() + ": No such file or directory (os error 2)");
    // A write does not create missing parent folders: it fails with ENOENT.
    EXPECT_EQ(rejected(call("write_text_file", write_args(tree / "tmp/no/such.txt", "x"))),
              "failed to write " + (tree / "tmp/no/such.txt").string() +
                  ": No such file or directory (os error 2)");
}

TEST_F(FsPlugin, RemovingALinkRemovesTheLinkNotItsTarget) {
    // The answer is null, and the link's target outside keeps its contents.
    EXPECT_EQ(resolved(call("remove", path_args(tree / "tmp/to-documents"))), "null");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "tmp/to-documents")));
    EXPECT_EQ(contents_of(tree / "documents/secret.txt"), "secret");
}

TEST_F(FsPlugin, RecursiveRemoveLeavesLinkedFoldersAlone) {
    tree.file("tmp/cache/a/b.txt", "b");
    tree.link("tmp/cache/a/docs", tree / "documents");
    fs::path cache = tree / "tmp/cache";
    // Without recursion a folder that is not empty is not removed; with it, the link to documents
    // inside is removed as a link.
    EXPECT_TRUE(rejected(call("remove", path_args(cache))).starts_with("failed to remove "));
    EXPECT_EQ(resolved(call("remove", recursive_args(cache))), "null");
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_EQ(contents_of(tree / "documents/secret.txt"), "secret");
}

TEST_F(FsPlugin, MakesFoldersOneOrManyAtATime) {
    // Without recursion the missing parents fail the mkdir. With it, all of them are created, a
    // repeat on the existing folder succeeds, and an existing file fails with EEXIST.
    fs::path deep = tree / "tmp/zuvo/logs/2026/12";
    EXPECT_TRUE(
        rejected(call("mkdir", path_args(deep))).starts_with("failed to create directory "));
    EXPECT_EQ(resolved(call("mkdir", recursive_args(deep))), "null");
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(resolved(call("mkdir", recursive_args(deep))), "null");
    EXPECT_EQ(resolved(call("mkdir", path_args(tree / "tmp/zuvo/one"))), "null");
    EXPECT_TRUE(fs::is_directory(tree / "tmp/zuvo/one"));
    tree.file("tmp/zuvo/file.txt", "x");
    EXPECT_EQ(rejected(call("mkdir", recursive_args(tree / "tmp/zuvo/file.txt"))),
              "failed to create directory " + (tree / "tmp/zuvo/file.txt").string() +
                  ": File exists (os error 17)");
}

TEST_F(FsPlugin, ARecursiveMkdirCreatesNothingOutsideTheScope) {
    // The only pattern lies below tmp/allowed, so tmp/allowed itself is not granted. The recursive
    // mkdir is refused with that intermediate folder named, and nothing is created, not even that
    // folder.
    auto narrow = make_fs_plugin({.allow = {"$TEMP/allowed/*"}}, {.temp = tree / "tmp"});
    fs::path target = tree / "tmp/allowed/x";
    auto answer = PendingCall(*narrow, app.handle, "mkdir", recursive_args(target)).get();
    EXPECT_EQ(rejected(answer),
              "path not allowed on the configured file scope: " + (tree / "tmp/allowed").string());
    EXPECT_FALSE(fs::exists(tree / "tmp/allowed"));
}

// stat refuses the link named last; lstat describes it as a link, and not as the folder it leads
// to.
TEST_F(FsPlugin, StatRefusesALinkAndLstatDescribesIt) {
    EXPECT_EQ(rejected(call("stat", path_args(tree / "tmp/to-zuvo"))),
              "failed to look at " + (tree / "tmp/to-zuvo").string() + link_on_the_way);
    auto link = json::parse_value(resolved(call("lstat", path_args(tree / "tmp/to-zuvo"))));
    ASSERT_TRUE(link);
    EXPECT_EQ(*link->find("isSymlink"), json::Value(true));
    EXPECT_EQ(*link->find("isDirectory"), json::Value(false));
    auto folder = json::parse_value(resolved(call("stat", path_args(tree / "tmp/zuvo"))));
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder->find("isDirectory"), json::Value(true));
    auto file =
        json::parse_value(resolved(call("stat", path_args(tree / "tmp/zuvo/settings.json"))));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file->find("isFile"), json::Value(true));
    // Seven bytes: the length of {"a":1}.
    EXPECT_EQ(*file->find("size"), json::Value(7));
}

TEST_F(FsPlugin, OtherCommandsAndRelativePathsAreRefused) {
    EXPECT_EQ(rejected(call("watch", R"({"paths":["/tmp"],"options":{}})")),
              "plugin:fs|watch is not supported");
    // A relative path is refused with its own message, not with the scope's.
    EXPECT_EQ(rejected(call("exists", R"({"path":"tmp/x"})")), "path must be absolute: tmp/x");
}

// In `args`, "{path}" stands for `"path": ` and a file in the temporary folder.
using testing::argument_case_name;
using testing::ArgumentCase;

class UnreadableArguments : public FsPlugin, public ::testing::WithParamInterface<ArgumentCase> {};

// The arguments are read before the file is looked at: it is neither written nor removed.
TEST_P(UnreadableArguments, AreRefusedNamingKeyAndCommand) {
    tree.file("tmp/kept/a.txt", "a");
    std::string args = GetParam().args;
    // Replaces the first "{path}", six characters, with "path": and the quoted file path, so
    // "{{path}}" becomes {"path":"..."}.
    if (auto at = args.find("{path}"); at != std::string::npos) {
        args.replace(at, 6, "\"path\":" + json::quote((tree / "tmp/kept/a.txt").string()));
    }
    EXPECT_EQ(rejected(call(GetParam().command, args)), GetParam().error);
    // Unreadable arguments are refused before the file is acted on, so it keeps its contents.
    EXPECT_EQ(contents_of(tree / "tmp/kept/a.txt"), "a");
}

// A body that is an array rather than an object is reported as if the key path were missing.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableArguments,
    ::testing::Values(
        ArgumentCase{"PathMissing", "exists", "{}",
                     "invalid args `path` for command `exists`: command exists missing required "
                     "key path"},
        ArgumentCase{"PathNotText", "read_text_file", R"({"path":7})",
                     "invalid args `path` for command `read_text_file`: invalid type: integer "
                     "`7`, expected a string"},
        ArgumentCase{"BodyNotAnObject", "stat", R"(["/tmp/x"])",
                     "invalid args `path` for command `stat`: command stat missing required key "
                     "path"},
        ArgumentCase{"ContentsMissing", "write_text_file", "{{path}}",
                     "invalid args `contents` for command `write_text_file`: command "
                     "write_text_file missing required key contents"},
        ArgumentCase{"ContentsNull", "write_text_file", R"({{path},"contents":null})",
                     "invalid args `contents` for command `write_text_file`: invalid type: null, "
                     "expected a string"},
        ArgumentCase{"OptionsNotAnObject", "mkdir", R"({{path},"options":true})",
                     "invalid args `options` for command `mkdir`: invalid type: boolean `true`, "
                     "expected struct PathOptions"},
        ArgumentCase{"RecursiveNotABoolean", "remove", R"({{path},"options":{"recursive":1}})",
                     "invalid args `options` for command `remove`: invalid type: integer `1`, "
                     "expected a boolean"}),
    argument_case_name);

TEST_F(FsPlugin, ArgumentsFromBytesAreRefused) {
    std::promise<InvokeAnswer> done;
    // Invoked directly with a raw byte payload instead of JSON text; the responder hands the
    // answer to the promise.
    plugin->invoke("exists",
                   Invocation{"plugin:fs|exists", RawBytes{{1, 2}}, "main",
                              Responder([&done](InvokeAnswer a) { done.set_value(std::move(a)); })},
                   app.handle);
    EXPECT_EQ(rejected(done.get_future().get()),
              "invalid args `path` for command `exists`: command exists expected a value for key "
              "path but the IPC call used a bytes payload");
}

TEST_F(FsPlugin, OptionsOfNullTakeTheDefault) {
    tree.file("tmp/cache/a.txt", "a");
    json::Object o;
    o.push_back({"path", (tree / "tmp/cache").string()});
    // options of null mean the default, no recursion, so the folder holding a file is not removed.
    o.push_back({"options", nullptr});
    EXPECT_TRUE(rejected(call("remove", json::to_json(json::Value(std::move(o)))))
                    .starts_with("failed to remove "));
    EXPECT_TRUE(fs::exists(tree / "tmp/cache/a.txt"));
}

TEST_F(FsPlugin, AFolderThatIsALinkAdmitsPathsThroughEitherName) {
    // tmp-link points to tmp, and the second plugin's $TEMP is that link.
    tree.link("tmp-link", tree / "tmp");
    auto linked = make_fs_plugin(granted, {.temp = tree / "tmp-link"});
    for (const char* path : {"tmp/x.txt", "tmp-link/x.txt"}) {
        auto answer = PendingCall(*linked, app.handle, "exists", path_args(tree / path)).get();
        // false, not a scope refusal, for the same missing file under either name.
        EXPECT_EQ(resolved(answer), "false") << path;
    }
}

TEST_F(FsPlugin, TheTemporaryFolderComesFromTheEnvironment) {
    ::setenv("XDG_DATA_HOME", (tree / "data").c_str(), 1);
    ::setenv("TMPDIR", (tree / "tmp").c_str(), 1);
    auto from_environment = make_fs_plugin(granted);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("TMPDIR");
    auto ask = [&](const fs::path& path) {
        return PendingCall(*from_environment, app.handle, "exists", path_args(path)).get();
    };
    EXPECT_EQ(resolved(ask(tree / "tmp/zuvo/settings.json")), "true");
    EXPECT_EQ(resolved(ask(tree / "tmp/none")), "false");
    // The data folder is outside the scope even when it comes from the environment.
    rejected(ask(tree / "data/keyrings/login.keyring"));
    rejected(ask(tree / "documents/secret.txt"));
}

TEST(ScopeFolders, FallBackToTmp) {
    // An unset, an empty and a relative TMPDIR each fall back to /tmp.
    for (const char* temp : {static_cast<const char*>(nullptr), "", "relative/tmp"}) {
        if (temp == nullptr) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", temp, 1);
        }
        EXPECT_EQ(scope_folders_from_environment().temp, "/tmp") << (temp ? temp : "unset");
    }
    ::unsetenv("TMPDIR");
}

} // namespace
} // namespace appshell
