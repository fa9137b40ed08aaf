/*
 * Drives the path plugin through call_inline with JSON or byte payloads and compares each answer
 * as one string: "r" plus the resolved JSON, or "e" plus the refusal text. ResolveDirectory sets
 * TMPDIR, XDG_DATA_HOME and HOME before every case, so environment changes made by other tests do
 * not reach its cases. PathCommands covers the lexical commands and the exact wording of argument
 * errors.
 */
#include "appshell/plugins/path/path_plugin.hpp"
#include "appshell/testing/environment.hpp"
#include "appshell/testing/plugin_call.hpp"
#include "appshell/testing/recording_app.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace appshell;

// "r" and the JSON text of a resolved call, "e" and the text of a rejected one.
std::string call(std::string_view command, InvokePayload payload) {
    // A fresh plugin and recording handle for every call, so no state carries between cases.
    auto plugin = make_path_plugin();
    // The folder given here is what the appData case answers.
    const auto app = appshell::testing::make_recording_handle("/data/home/com.example.client");
    return appshell::testing::call_inline(*plugin, app.handle, command, std::move(payload));
}

std::string call(std::string_view command, std::string args) {
    // Wraps the text as a JSON payload; malformed text such as "{" still reaches the plugin and is
    // refused there.
    return call(command, JsonArgs{std::move(args)});
}

struct Directory {
    const char* args;
    const char* tmpdir;        // null: unset
    const char* xdg_data_home; // null: unset
    const char* answer;
};

class ResolveDirectory : public ::testing::TestWithParam<Directory> {};

TEST_P(ResolveDirectory, AnswersTheFolderOfTheName) {
    appshell::testing::set_or_unset_env("TMPDIR", GetParam().tmpdir);
    appshell::testing::set_or_unset_env("XDG_DATA_HOME", GetParam().xdg_data_home);
    ::setenv("HOME", "/home/u", 1);
    // HOME is /home/u in every case, so a missing or relative XDG_DATA_HOME gives
    // /home/u/.local/share.
    EXPECT_EQ(call("resolve_directory", GetParam().args), GetParam().answer);
}

// Cases worth noting: a relative TMPDIR or XDG_DATA_HOME is ignored; TMPDIR /var/tmp/u/ loses its
// trailing slash; a null `path` counts as absent; a variable holding a non-UTF-8 byte is refused
// with the folder's name; key errors name the key and command before the reader's reason.
INSTANTIATE_TEST_SUITE_P(
    Folders, ResolveDirectory,
    ::testing::Values(
        Directory{R"({"directory":"temp"})", nullptr, nullptr, R"(r"/tmp")"},
        Directory{R"({"directory":"temp"})", "/var/tmp/u/", nullptr, R"(r"/var/tmp/u")"},
        Directory{R"({"directory":"temp"})", "relative", nullptr, R"(r"/tmp")"},
        Directory{R"({"directory":"temp","path":"zuvo_installer_lang.txt"})", nullptr, nullptr,
                  R"(r"/tmp/zuvo_installer_lang.txt")"},
        Directory{R"({"directory":"temp","path":null})", nullptr, nullptr, R"(r"/tmp")"},
        Directory{R"({"directory":"localData"})", nullptr, "/x/data", R"(r"/x/data")"},
        Directory{R"({"directory":"localData"})", nullptr, nullptr, R"(r"/home/u/.local/share")"},
        Directory{R"({"directory":"localData"})", nullptr, "x/data", R"(r"/home/u/.local/share")"},
        // The page's texts are UTF-8: a folder whose name is not cannot be named to it.
        Directory{R"({"directory":"temp"})", "/tmp/u\xff", nullptr,
                  "eThe temp folder's path is not UTF-8"},
        Directory{R"({"directory":"localData","path":"x"})", nullptr, "/x/d\xc3",
                  "eThe localData folder's path is not UTF-8"},
        Directory{R"({"directory":"appData"})", nullptr, nullptr,
                  R"(r"/data/home/com.example.client")"},
        Directory{R"({"directory":"document"})", nullptr, nullptr,
                  "eUnknown base directory: document"},
        Directory{R"({"directory":12})", nullptr, nullptr,
                  "einvalid args `directory` for command `resolve_directory`: invalid type: "
                  "integer `12`, expected a string"},
        Directory{R"({"directory":"temp","path":3})", nullptr, nullptr,
                  "einvalid args `path` for command `resolve_directory`: invalid type: integer "
                  "`3`, expected a string"},
        Directory{R"({})", nullptr, nullptr,
                  "einvalid args `directory` for command `resolve_directory`: command "
                  "resolve_directory missing required key directory"}));

// Both variables stay unset afterwards; the parameterised cases set HOME again before their calls.
TEST(LocalData, WithoutAnyFolderVariableIsRefused) {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(call("resolve_directory", R"({"directory":"localData"})"),
              "eneither XDG_DATA_HOME nor HOME names a folder");
}

// One command, its JSON arguments as text, and the expected prefixed answer.
struct Command {
    const char* command;
    const char* args;
    const char* answer;
};

class PathCommands : public ::testing::TestWithParam<Command> {};

TEST_P(PathCommands, AnswerOrRefuseWithTheWrongKey) {
    EXPECT_EQ(call(GetParam().command, GetParam().args), GetParam().answer);
}

// Beyond the plain answers: a null `ext` counts as absent but false is refused; an array payload
// is reported as a missing key; unparsable text is reported under the first key read, with the
// parser's position; an unknown command names plugin:path in its refusal.
INSTANTIATE_TEST_SUITE_P(
    Commands, PathCommands,
    ::testing::Values(
        Command{"join", R"({"paths":["/tmp","a","../b.txt"]})", R"(r"/tmp/b.txt")"},
        Command{"join", R"({"paths":["/tmp",1]})",
                "einvalid args `paths` for command `join`: invalid type: integer `1`, expected a "
                "string"},
        Command{"join", R"({"paths":"/tmp"})",
                "einvalid args `paths` for command `join`: invalid type: string \"/tmp\", "
                "expected a sequence"},
        Command{"resolve", R"({})",
                "einvalid args `paths` for command `resolve`: command resolve missing required "
                "key paths"},
        Command{"resolve", R"({"paths":["/a","b"]})", R"(r"/a/b")"},
        Command{"normalize", R"({"path":"/a/./b/.."})", R"(r"/a")"},
        Command{"basename", R"({"path":"/a/b.txt","ext":".txt"})", R"(r"b")"},
        Command{"basename", R"({"path":"/a/b.txt"})", R"(r"b.txt")"},
        Command{"basename", R"({"path":"/a/b.txt","ext":null})", R"(r"b.txt")"},
        Command{"basename", R"({"path":"/a/b.txt","ext":false})",
                "einvalid args `ext` for command `basename`: invalid type: boolean `false`, "
                "expected a string"},
        Command{"dirname", R"({"path":"/a/b.txt"})", R"(r"/a")"},
        Command{"extname", R"({"path":"/a/b.txt"})", R"(r"txt")"},
        Command{"is_absolute", R"({"path":"/a"})", "rtrue"},
        Command{"is_absolute", R"({"path":"a"})", "rfalse"},
        Command{"is_absolute", R"({"path":null})",
                "einvalid args `path` for command `is_absolute`: invalid type: null, expected a "
                "string"},
        Command{"dirname", "[]",
                "einvalid args `path` for command `dirname`: command dirname missing required key "
                "path"},
        Command{"dirname", "{",
                "einvalid args `path` for command `dirname`: EOF while parsing an object at line 1 "
                "column 1"},
        Command{"home_dir", "{}", "eCommand plugin:path|home_dir not found"}));

TEST(PathCommands, RawBytesAreRefused) {
    // A bytes payload is refused on the first key the command reads.
    EXPECT_EQ(call("join", RawBytes{{1, 2}}),
              "einvalid args `paths` for command `join`: command join expected a value for key "
              "paths but the IPC call used a bytes payload");
}

TEST(PathCommands, ResolveStartsAtTheWorkingFolder) {
    const auto here = std::filesystem::current_path().string();
    // resolve takes the real working folder as its base, so the expectation is built from
    // current_path when the test runs.
    EXPECT_EQ(call("resolve", R"({"paths":["x"]})"), "r\"" + here + "/x\"");
}

} // namespace
