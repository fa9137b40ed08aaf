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
const FsScope granted{.allow = {"$LOCALDATA", "$LOCALDATA/*", "$LOCALDATA", "$LOCALDATA/*", "$TEMP",
                                "$TEMP/*", "$TEMP", "$TEMP/*"}};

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

std::string contents_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// data/ is $LOCALDATA, tmp/ is $TEMP, documents/ lies outside both.
class FsPlugin : public ::testing::Test {
  protected:
    FsPlugin() {
        tree.file("data/zuvo/settings.json", R"({"a":1})");
        tree.folder("tmp");
        tree.file("documents/secret.txt", "secret");
        tree.link("data/to-documents", tree / "documents");
        tree.link("data/to-zuvo", "zuvo");
        tree.link("data/dangling-out", tree / "documents/planted.txt");
        tree.link("tmp/up-to-documents", "../documents");
        tree.link("data/to-tmp", tree / "tmp");
    }

    InvokeAnswer call(const std::string& command, std::string args) {
        return PendingCall(*plugin, app.handle, command, std::move(args)).get();
    }

    testing::TempTree tree;
    testing::RecordingHandle app = testing::make_recording_handle();
    std::unique_ptr<Plugin> plugin =
        make_fs_plugin(granted, {.local_data = tree / "data", .temp = tree / "tmp"});
};

struct ScopeCase {
    const char* command;
    const char* path; // under the test folder
    bool admitted;
};

class FileScopeTable : public FsPlugin, public ::testing::WithParamInterface<ScopeCase> {};

TEST_P(FileScopeTable, AdmitsOnlyPathsThatResolveIntoTheScope) {
    const auto& c = GetParam();
    fs::path path = tree.root().string() + "/" + c.path;
    std::string args =
        std::string(c.command) == "write_text_file" ? write_args(path, "planted") : path_args(path);
    auto answer = call(c.command, args);
    if (c.admitted) {
        resolved(answer);
    } else {
        EXPECT_EQ(rejected(answer),
                  "path not allowed on the configured file scope: " + path.string());
    }
    // Nothing was planted outside.
    EXPECT_FALSE(fs::exists(tree / "documents/planted.txt"));
    EXPECT_EQ(contents_of(tree / "documents/secret.txt"), "secret");
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileScopeTable,
    ::testing::Values(ScopeCase{"read_text_file", "data/zuvo/settings.json", true},
                      ScopeCase{"exists", "data", true}, ScopeCase{"stat", "data/zuvo", true},
                      ScopeCase{"read_text_file", "data/zuvo/../zuvo/settings.json", true},
                      ScopeCase{"read_text_file", "data/to-zuvo/settings.json", true},
                      ScopeCase{"write_text_file", "tmp/zuvo_installer_lang.txt", true},
                      ScopeCase{"write_text_file", "data/to-tmp/through-a-link.txt", true},
                      ScopeCase{"exists", "tmp", true},
                      ScopeCase{"read_text_file", "data/../documents/secret.txt", false},
                      ScopeCase{"read_text_file", "data/zuvo/../../documents/secret.txt", false},
                      ScopeCase{"read_text_file", "data/to-documents/secret.txt", false},
                      ScopeCase{"exists", "data/to-documents", false},
                      ScopeCase{"read_text_file", "tmp/up-to-documents/secret.txt", false},
                      ScopeCase{"write_text_file", "data/to-documents/planted.txt", false},
                      ScopeCase{"write_text_file", "data/to-documents/new/planted.txt", false},
                      ScopeCase{"write_text_file", "data/dangling-out", false},
                      ScopeCase{"write_text_file", "data/to-documents", false},
                      ScopeCase{"exists", "documents/secret.txt", false},
                      ScopeCase{"read_file", "documents/secret.txt", false},
                      ScopeCase{"remove", "documents/secret.txt", false},
                      ScopeCase{"mkdir", "documents/new", false},
                      ScopeCase{"stat", "documents", false},
                      ScopeCase{"exists", "data-lookalike/x", false},
                      ScopeCase{"exists", "", false}));

TEST_F(FsPlugin, ReadsAndWritesText) {
    fs::path file = tree / "tmp/zuvo_installer_lang.txt";
    EXPECT_EQ(resolved(call("exists", path_args(file))), "false");
    EXPECT_EQ(resolved(call("write_text_file", write_args(file, "tr_TR\n"))), "null");
    EXPECT_EQ(resolved(call("exists", path_args(file))), "true");
    EXPECT_EQ(resolved(call("read_text_file", path_args(file))), R"("tr_TR\n")");
    EXPECT_EQ(resolved(call("write_text_file", write_args(file, "de_DE"))), "null");
    EXPECT_EQ(contents_of(file), "de_DE");
    EXPECT_EQ(resolved(call("remove", path_args(file))), "null");
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(FsPlugin, ReadsBytesAndRefusesTextThatIsNotUtf8) {
    tree.file("data/zuvo/bytes.bin", std::string("\x00\xff\x41", 3));
    fs::path file = tree / "data/zuvo/bytes.bin";
    EXPECT_EQ(resolved(call("read_file", path_args(file))), "[0,255,65]");
    EXPECT_EQ(rejected(call("read_text_file", path_args(file))),
              "file is not valid UTF-8 text: " + file.string());
}

TEST_F(FsPlugin, RefusesToReadAFileOverTheLimit) {
    tree.file("tmp/big.txt", std::string(16 * 1024 * 1024 + 1, 'x'));
    fs::path file = tree / "tmp/big.txt";
    EXPECT_EQ(rejected(call("read_text_file", path_args(file))),
              "file is too large to read: " + file.string() + " (more than 16777216 bytes)");
}

TEST_F(FsPlugin, MissingFilesFailWithTheSystemsText) {
    fs::path file = tree / "tmp/missing.txt";
    EXPECT_EQ(rejected(call("read_text_file", path_args(file))),
              "failed to read " + file.string() + ": No such file or directory (os error 2)");
    EXPECT_EQ(rejected(call("write_text_file", write_args(tree / "tmp/no/such.txt", "x"))),
              "failed to write " + (tree / "tmp/no/such.txt").string() +
                  ": No such file or directory (os error 2)");
}

TEST_F(FsPlugin, RemovingALinkRemovesTheLinkNotItsTarget) {
    EXPECT_EQ(resolved(call("remove", path_args(tree / "data/to-documents"))), "null");
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree / "data/to-documents")));
    EXPECT_EQ(contents_of(tree / "documents/secret.txt"), "secret");
}

TEST_F(FsPlugin, RecursiveRemoveLeavesLinkedFoldersAlone) {
    tree.file("tmp/cache/a/b.txt", "b");
    tree.link("tmp/cache/a/docs", tree / "documents");
    fs::path cache = tree / "tmp/cache";
    EXPECT_TRUE(rejected(call("remove", path_args(cache))).starts_with("failed to remove "));
    EXPECT_EQ(resolved(call("remove", recursive_args(cache))), "null");
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_EQ(contents_of(tree / "documents/secret.txt"), "secret");
}

TEST_F(FsPlugin, MakesFoldersOneOrManyAtATime) {
    fs::path deep = tree / "data/zuvo/logs/2026/12";
    EXPECT_TRUE(
        rejected(call("mkdir", path_args(deep))).starts_with("failed to create directory "));
    EXPECT_EQ(resolved(call("mkdir", recursive_args(deep))), "null");
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(resolved(call("mkdir", recursive_args(deep))), "null");
    EXPECT_EQ(resolved(call("mkdir", path_args(tree / "data/zuvo/one"))), "null");
    EXPECT_TRUE(fs::is_directory(tree / "data/zuvo/one"));
}

TEST_F(FsPlugin, ARecursiveMkdirCreatesNothingOutsideTheScope) {
    auto narrow = make_fs_plugin({.allow = {"$TEMP/allowed/*"}},
                                 {.local_data = tree / "data", .temp = tree / "tmp"});
    fs::path target = tree / "tmp/allowed/x";
    auto answer = PendingCall(*narrow, app.handle, "mkdir", recursive_args(target)).get();
    EXPECT_EQ(rejected(answer),
              "path not allowed on the configured file scope: " + (tree / "tmp/allowed").string());
    EXPECT_FALSE(fs::exists(tree / "tmp/allowed"));
}

TEST_F(FsPlugin, StatFollowsLinksAndLstatDoesNot) {
    auto info = json::parse_value(resolved(call("stat", path_args(tree / "data/to-zuvo"))));
    ASSERT_TRUE(info);
    EXPECT_EQ(*info->find("isDirectory"), json::Value(true));
    EXPECT_EQ(*info->find("isSymlink"), json::Value(false));
    auto link = json::parse_value(resolved(call("lstat", path_args(tree / "data/to-zuvo"))));
    ASSERT_TRUE(link);
    EXPECT_EQ(*link->find("isSymlink"), json::Value(true));
    auto file =
        json::parse_value(resolved(call("stat", path_args(tree / "data/zuvo/settings.json"))));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file->find("isFile"), json::Value(true));
    EXPECT_EQ(*file->find("size"), json::Value(7));
}

TEST_F(FsPlugin, OtherCommandsAndRelativePathsAreRefused) {
    EXPECT_EQ(rejected(call("watch", R"({"paths":["/tmp"],"options":{}})")),
              "plugin:fs|watch is not supported");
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
    if (auto at = args.find("{path}"); at != std::string::npos) {
        args.replace(at, 6, "\"path\":" + json::quote((tree / "tmp/kept/a.txt").string()));
    }
    EXPECT_EQ(rejected(call(GetParam().command, args)), GetParam().error);
    EXPECT_EQ(contents_of(tree / "tmp/kept/a.txt"), "a");
}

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
    o.push_back({"options", nullptr});
    EXPECT_TRUE(rejected(call("remove", json::to_json(json::Value(std::move(o)))))
                    .starts_with("failed to remove "));
    EXPECT_TRUE(fs::exists(tree / "tmp/cache/a.txt"));
}

TEST_F(FsPlugin, AFolderThatIsALinkAdmitsPathsThroughEitherName) {
    tree.link("tmp-link", tree / "tmp");
    auto linked = make_fs_plugin(granted, {.local_data = tree / "data", .temp = tree / "tmp-link"});
    for (const char* path : {"tmp/x.txt", "tmp-link/x.txt"}) {
        auto answer = PendingCall(*linked, app.handle, "exists", path_args(tree / path)).get();
        EXPECT_EQ(resolved(answer), "false") << path;
    }
}

TEST_F(FsPlugin, TheFoldersComeFromTheEnvironment) {
    ::setenv("XDG_DATA_HOME", (tree / "data").c_str(), 1);
    ::setenv("TMPDIR", (tree / "tmp").c_str(), 1);
    auto from_environment = make_fs_plugin(granted);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("TMPDIR");
    auto ask = [&](const fs::path& path) {
        return PendingCall(*from_environment, app.handle, "exists", path_args(path)).get();
    };
    EXPECT_EQ(resolved(ask(tree / "data/zuvo/settings.json")), "true");
    EXPECT_EQ(resolved(ask(tree / "tmp/none")), "false");
    rejected(ask(tree / "documents/secret.txt"));
}

TEST(ScopeFolders, FallBackToTheHomeFolderAndTmp) {
    const char* home = std::getenv("HOME");
    std::string saved_home = home != nullptr ? home : "";
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    ::unsetenv("TMPDIR");
    auto folders = scope_folders_from_environment();
    EXPECT_EQ(folders.local_data, "/home/someone/.local/share");
    EXPECT_EQ(folders.temp, "/tmp");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", saved_home.c_str(), 1);
}

} // namespace
} // namespace appshell
