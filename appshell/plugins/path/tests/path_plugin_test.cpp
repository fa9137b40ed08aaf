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
    auto plugin = make_path_plugin();
    const auto app = appshell::testing::make_recording_handle("/data/home/com.example.client");
    return appshell::testing::call_inline(*plugin, app.handle, command, std::move(payload));
}

std::string call(std::string_view command, std::string args) {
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
    EXPECT_EQ(call("resolve_directory", GetParam().args), GetParam().answer);
}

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
        Directory{R"({"directory":"appData"})", nullptr, nullptr,
                  R"(r"/data/home/com.example.client")"},
        Directory{R"({"directory":"document"})", nullptr, nullptr,
                  "eUnknown base directory: document"},
        Directory{R"({"directory":12})", nullptr, nullptr,
                  "eInvalid arguments for plugin:path|resolve_directory: `directory` must be a "
                  "text"},
        Directory{R"({"directory":"temp","path":3})", nullptr, nullptr,
                  "eInvalid arguments for plugin:path|resolve_directory: `path` must be a text"},
        Directory{R"({})", nullptr, nullptr,
                  "eInvalid arguments for plugin:path|resolve_directory: `directory` must be a "
                  "text"}));

TEST(LocalData, WithoutAnyFolderVariableIsRefused) {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(call("resolve_directory", R"({"directory":"localData"})"),
              "eneither XDG_DATA_HOME nor HOME names a folder");
}

struct Command {
    const char* command;
    const char* args;
    const char* answer;
};

class PathCommands : public ::testing::TestWithParam<Command> {};

TEST_P(PathCommands, AnswerOrRefuseWithTheWrongKey) {
    EXPECT_EQ(call(GetParam().command, GetParam().args), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PathCommands,
    ::testing::Values(
        Command{"join", R"({"paths":["/tmp","a","../b.txt"]})", R"(r"/tmp/b.txt")"},
        Command{"join", R"({"paths":["/tmp",1]})",
                "eInvalid arguments for plugin:path|join: `paths` must be a list of texts"},
        Command{"join", R"({"paths":"/tmp"})",
                "eInvalid arguments for plugin:path|join: `paths` must be a list of texts"},
        Command{"resolve", R"({"paths":["/a","b"]})", R"(r"/a/b")"},
        Command{"normalize", R"({"path":"/a/./b/.."})", R"(r"/a")"},
        Command{"basename", R"({"path":"/a/b.txt","ext":".txt"})", R"(r"b")"},
        Command{"basename", R"({"path":"/a/b.txt"})", R"(r"b.txt")"},
        Command{"basename", R"({"path":"/a/b.txt","ext":false})",
                "eInvalid arguments for plugin:path|basename: `ext` must be a text"},
        Command{"dirname", R"({"path":"/a/b.txt"})", R"(r"/a")"},
        Command{"extname", R"({"path":"/a/b.txt"})", R"(r"txt")"},
        Command{"is_absolute", R"({"path":"/a"})", "rtrue"},
        Command{"is_absolute", R"({"path":"a"})", "rfalse"},
        Command{"is_absolute", R"({"path":null})",
                "eInvalid arguments for plugin:path|is_absolute: `path` must be a text"},
        Command{"dirname", "[]",
                "eInvalid arguments for plugin:path|dirname: expected a JSON object"},
        Command{"dirname", "{",
                "eInvalid arguments for plugin:path|dirname: expected a JSON object"},
        Command{"home_dir", "{}", "eCommand plugin:path|home_dir not found"}));

TEST(PathCommands, RawBytesAreRefused) {
    EXPECT_EQ(call("join", RawBytes{{1, 2}}),
              "eInvalid arguments for plugin:path|join: expected a JSON object");
}

TEST(PathCommands, ResolveStartsAtTheWorkingFolder) {
    const auto here = std::filesystem::current_path().string();
    EXPECT_EQ(call("resolve", R"({"paths":["x"]})"), "r\"" + here + "/x\"");
}

} // namespace
